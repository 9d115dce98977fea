#!/usr/bin/env python3
# n: 20000
# what: N white fills that overprint, each with its clip, N rich-black colours, one white path of N segments
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import one_page_pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    parts = [b"/On gs 1 g\n"]
    for i in range(n):
        x, y = i % 600, (i // 600) % 780
        parts.append(b"q %d %d 6 6 re W n 0.8 0.7 0.6 1 K %d %d 5 5 re W f Q\n" % (x, y, x, y))
    parts.append(b"0 0 m\n" + b"".join(b"%d %d l\n" % (i % 97, i % 89) for i in range(n)))
    parts.append(b"h f\n")
    one_page_pdf(sys.argv[2], b"".join(parts),
                 "/ExtGState << /On << /Type /ExtGState /OP true /op true /OPM 1 >> >>")


if __name__ == "__main__":
    main()
