#!/usr/bin/env python3
# n: 25000
# what: a chain of N page tree nodes, each the only kid of the one before, with a page at the bottom
"""A page tree N nodes deep: the root lists a page and the first node of a
chain in which every node lists the next, the last one a page. A walk that
recursed would run out of stack, one with a fixed depth bound would drop the
page at the bottom; the walk keeps its own stack and costs what the file
holds."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n, out = pdf.arguments("make_page_tree_chain.py")
    # 1 catalog, 2 root, 3 content, 4 and 5 the pages, 6.. the chain.
    first_node = 6
    last_node = first_node + n - 1
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [4 0 R %d 0 R] /Count 2 >>" % first_node,
        3: pdf.stream(b"0 0 m 10 10 l S"),
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 3 0 R >>",
        5: b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 100 100] /Contents 3 0 R >>" % last_node,
    }
    for i in range(n):
        number = first_node + i
        kid = number + 1 if number < last_node else 5
        parent = number - 1 if i else 2
        objects[number] = b"<< /Type /Pages /Parent %d 0 R /Kids [%d 0 R] /Count 1 >>" % (
            parent, kid)
    pdf.write_pdf(out, objects)


if __name__ == "__main__":
    main()
