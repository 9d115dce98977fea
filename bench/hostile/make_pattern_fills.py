#!/usr/bin/env python3
# n: 8000
# what: N equal fills with one tiling pattern, whose cell paints one path each time
"""Writes a PDF with one page that fills N equal squares with one coloured
tiling pattern. The pattern's cell is walked for every fill, and each walk
makes a child item of that fill; the children are alike in everything but
their parent, so they share one hash key without ever being equal. A
collection that compares every item with the others of its key costs N x N
comparisons.

usage: make_pattern_fills.py N OUT.pdf"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import stream, write_pdf  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_pattern_fills.py N OUT.pdf")
    n = max(1, int(sys.argv[1]))
    out = sys.argv[2]
    # Squares on a 100 x 130 grid inside the page, repeated when N is larger.
    fills = [b"%d %d 4 4 re f" % (i % 100 * 6, i // 100 % 130 * 6) for i in range(n)]
    content = b"/Pattern cs /P0 scn\n" + b"\n".join(fills) + b"\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R"
        b" /Resources << /Pattern << /P0 5 0 R >> >> >>",
        stream(content, compress=True),
        stream(b"0 0 1 0 k 0 0 2 2 re f\n",
               b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 3 3]"
               b" /XStep 3 /YStep 3 /Resources << >>"),
    ]
    write_pdf(out, objects)


main()
