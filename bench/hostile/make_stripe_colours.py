#!/usr/bin/env python3
# n: 2000
# what: N stripes per page, each filled with a CMYK colour no other stripe of the file uses
"""Writes a PDF whose pages (one, or PAGES when given as a third argument)
each paint N thin stripes, every stripe in a DeviceCMYK colour of its own
across the whole file. A registry that searches its list of colours for
every fill costs N x (colours so far) comparisons, growing with every page.

usage: make_stripe_colours.py N OUT.pdf [PAGES]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import stream, write_pdf  # noqa: E402


def colour(i):
    """The i-th distinct colour: cyan, magenta and yellow in steps of 1/100."""
    return b"%g %g %g 0 k" % (i % 100 / 100, i // 100 % 100 / 100, i // 10000 % 100 / 100)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: make_stripe_colours.py N OUT.pdf [PAGES]")
    n = max(1, int(sys.argv[1]))
    out = sys.argv[2]
    pages = max(1, int(sys.argv[3])) if len(sys.argv) == 4 else 1
    if n * pages > 100 ** 3:
        sys.exit("at most 1 000 000 distinct colours")
    kids = b" ".join(b"%d 0 R" % (3 + 2 * p) for p in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
    ]
    height = 800.0 / n
    for p in range(pages):
        lines = [b"%s 0 %g 600 %g re f" % (colour(p * n + i), i * height, height) for i in range(n)]
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents %d 0 R"
                       b" /Resources << >> >>" % (4 + 2 * p))
        objects.append(stream(b"\n".join(lines) + b"\n", compress=True))
    write_pdf(out, objects)


main()
