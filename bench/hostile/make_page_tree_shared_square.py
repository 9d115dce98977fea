#!/usr/bin/env python3
# n: 2000
# what: N page tree nodes over one indirect Kids array of N pages (N^2 listings, copies bounded)
# program: pdf-roundtrip {pdf} {out}/out.pdf
# beside: qpdf {pdf} {out}/qpdf.pdf
"""N page-tree nodes that share one Kids array of N pages list N^2 pages
from a file that holds 2N Kids items. A reader that copies every listing
costs the square of the file; the copies a save makes are bounded by the
Kids items the file holds, so its cost follows the file."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    # 1 catalog, 2 root, 3 the shared Kids array, 4 shared content, then the
    # nodes, then the pages.
    first_node = 5
    first_page = first_node + n
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % (first_node + i) for i in range(n)), min(n * n, 2**31 - 1))
    objects[3] = b"[%s]" % b" ".join(b"%d 0 R" % (first_page + i) for i in range(n))
    content = b"0 0 m 10 10 l S"
    objects[4] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    for i in range(n):
        objects[first_node + i] = b"<< /Type /Pages /Parent 2 0 R /Kids 3 0 R /Count %d >>" % n
    for i in range(n):
        objects[first_page + i] = (
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>" %
            first_node)
    pdf.write_pdf(out, objects)


if __name__ == "__main__":
    main()
