#!/usr/bin/env python3
# n: 2000
# what: a page tree whose nodes list the same child twice (Count near 2^31) above N distinct pages
"""A page tree that is a chain of nodes, each listing its child twice, so
that the tree claims about 2^31 pages while the file holds N page objects
and a few dozen nodes. Reading it costs what the file holds when the page
list is bounded by the objects present; a reader that follows Count walks
a billion leaves."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402

COUNT_LIMIT = 2**31 - 1


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    objects = {}
    # 1 catalog, 2 shared content, 3.. nodes from the root down, then pages.
    levels = 0
    while (n << (levels + 1)) <= COUNT_LIMIT:
        levels += 1
    first_node = 3
    first_page = first_node + levels + 1
    objects[1] = b"<< /Type /Catalog /Pages %d 0 R >>" % first_node
    content = b"0 0 m 10 10 l S"
    objects[2] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    for level in range(levels):
        number = first_node + level
        parent = b" /Parent %d 0 R" % (number - 1) if level else b""
        objects[number] = b"<< /Type /Pages%s /Kids [%d 0 R %d 0 R] /Count %d >>" % (
            parent, number + 1, number + 1, n << (levels - level))
    bottom = first_node + levels
    kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(n))
    objects[bottom] = b"<< /Type /Pages /Parent %d 0 R /Kids [%s] /Count %d >>" % (
        bottom - 1, kids, n)
    for i in range(n):
        objects[first_page + i] = (
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 100 100] /Contents 2 0 R >>" % bottom)
    pdf.write_pdf(out, objects, version=b"1.5")


if __name__ == "__main__":
    main()
