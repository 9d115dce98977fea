#!/usr/bin/env python3
# n: 4000
# what: N pages at the bottom of a chain of N nodes, inheriting their boxes, Rotate and Resources from the root
"""A chain of N page-tree nodes with N pages at its bottom that hold no box,
no Rotate and no Resources of their own: each inherits them from the root,
N nodes up. A reader that walks up the chain for every page and entry costs
N^2; one that keeps what it found on the way up costs the file."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    # 1 catalog, 2 shared content, 3 a form, 4.. the nodes from the root
    # down, then the pages.
    first_node = 4
    bottom = first_node + n - 1
    first_page = bottom + 1
    objects = {1: b"<< /Type /Catalog /Pages %d 0 R >>" % first_node}
    content = b"/Fx Do"
    objects[2] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    form = b"0 0 1 0 k 10 10 80 80 re f"
    objects[3] = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length %d >>\n"
                  b"stream\n%s\nendstream" % (len(form), form))
    for level in range(n):
        number = first_node + level
        parent = b" /Parent %d 0 R" % (number - 1) if level else (
            b" /MediaBox [0 0 100 100] /CropBox [5 5 95 95] /Rotate 90"
            b" /Resources << /XObject << /Fx 3 0 R >> >>")
        kids = (b"%d 0 R" % (number + 1) if level + 1 < n else
                b" ".join(b"%d 0 R" % (first_page + i) for i in range(n)))
        objects[number] = b"<< /Type /Pages%s /Kids [%s] /Count %d >>" % (parent, kids, n)
    for i in range(n):
        objects[first_page + i] = b"<< /Type /Page /Parent %d 0 R /Contents 2 0 R >>" % bottom
    pdf.write_pdf(out, objects)


if __name__ == "__main__":
    main()
