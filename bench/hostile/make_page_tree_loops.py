#!/usr/bin/env python3
# n: 4000
# what: N pages in nodes of 10, each node also listing itself, the root, the node before it and null
"""A page tree of N pages under nodes of ten, each node's Kids also listing
the node itself, the root, the node before it and null. Itself and the root
close loops and null is no page: each is left out. The node before is a
subtree listed a second time, which lists the one before it again, so the
listings grow with the square of the nodes: they are written as copies
until the bound on copies (proportional to the Kids items of the file) is
met, and the rest is cut. A walk that followed them all would enter each
subtree again and again."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n, out = pdf.arguments("make_page_tree_loops.py")
    per_node = 10
    nodes = (n + per_node - 1) // per_node
    # 1 catalog, 2 root, 3 content, 4.. nodes, then the pages.
    first_node = 4
    first_page = first_node + nodes
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: pdf.stream(b"0 0 m 10 10 l S"),
    }
    root_kids = []
    for node in range(nodes):
        number = first_node + node
        root_kids.append(b"%d 0 R" % number)
        pages = range(node * per_node, min(n, (node + 1) * per_node))
        kids = [b"%d 0 R" % (first_page + p) for p in pages]
        kids += [b"%d 0 R" % number, b"2 0 R", b"null"]
        if node > 0:
            kids.append(b"%d 0 R" % (number - 1))
        objects[number] = b"<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" % (
            b" ".join(kids), len(pages))
        for p in pages:
            objects[first_page + p] = (
                b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 100 100] /Contents 3 0 R >>"
                % number)
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(root_kids), n)
    pdf.write_pdf(out, objects)


if __name__ == "__main__":
    main()
