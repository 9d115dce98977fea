#!/usr/bin/env python3
# n: 20000
# what: 10 page tree nodes over one indirect Kids array of N/10 pages (every listing written)
# program: pdf-roundtrip {pdf} {out}/out.pdf
# beside: qpdf {pdf} {out}/qpdf.pdf
"""Ten page-tree nodes that share one Kids array: every reader lists the
array's pages under each node, N pages in all. A save writes each listing
as a page of its own, so its cost follows the pages written: linear when
each listing costs the same."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402

LISTINGS = 10


def shared_kids_tree(listings, pages):
    """The objects of a root over `listings` nodes that share one indirect
    Kids array of `pages` pages."""
    # 1 catalog, 2 root, 3 the shared Kids array, 4 shared content, then the
    # nodes, then the pages.
    first_node = 5
    first_page = first_node + listings
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % (first_node + i) for i in range(listings)),
        min(listings * pages, 2**31 - 1))
    objects[3] = b"[%s]" % b" ".join(b"%d 0 R" % (first_page + i) for i in range(pages))
    content = b"0 0 m 10 10 l S"
    objects[4] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    for i in range(listings):
        objects[first_node + i] = b"<< /Type /Pages /Parent 2 0 R /Kids 3 0 R /Count %d >>" % pages
    for i in range(pages):
        objects[first_page + i] = (
            b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>" %
            first_node)
    return objects


def main():
    n = int(sys.argv[1])
    pdf.write_pdf(sys.argv[2], shared_kids_tree(LISTINGS, max(1, n // LISTINGS)))


if __name__ == "__main__":
    main()
