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
from make_page_tree_shared_kids import shared_kids_tree  # noqa: E402


def main():
    n = int(sys.argv[1])
    pdf.write_pdf(sys.argv[2], shared_kids_tree(n, n))


if __name__ == "__main__":
    main()
