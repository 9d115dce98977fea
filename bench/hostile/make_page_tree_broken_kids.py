#!/usr/bin/env python3
# n: 20000
# beside: qpdf --show-pages {pdf}
# what: N pages in nodes of 10 whose Kids also hold a missing object, a number, a font and a page listed again, with Counts off by one
"""A page tree of N pages under nodes of ten, each node's Kids also holding
a reference to an object the file does not have, a number, a font
dictionary and the node's first page a second time, and each node's Count
one too high. Every such kid is left out and noted and every Count
corrected; the walk costs what the file holds."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n, out = pdf.arguments("make_page_tree_broken_kids.py")
    per_node = 10
    nodes = (n + per_node - 1) // per_node
    # 1 catalog, 2 root, 3 content, 4 font, 5.. nodes, then the pages.
    first_node = 5
    first_page = first_node + nodes
    missing = first_page + n + 10
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: pdf.stream(b"0 0 m 10 10 l S"),
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }
    root_kids = []
    for node in range(nodes):
        number = first_node + node
        root_kids.append(b"%d 0 R" % number)
        pages = range(node * per_node, min(n, (node + 1) * per_node))
        kids = [b"%d 0 R" % (first_page + p) for p in pages]
        kids[1:1] = [b"%d 0 R" % missing, b"7", b"4 0 R", kids[0]]
        objects[number] = b"<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" % (
            b" ".join(kids), len(pages) + 1)
        for p in pages:
            objects[first_page + p] = (
                b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 100 100] /Contents 3 0 R >>"
                % number)
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(root_kids), n + 1)
    pdf.write_pdf(out, objects)


if __name__ == "__main__":
    main()
