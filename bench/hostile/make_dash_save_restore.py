#!/usr/bin/env python3
# n: 10000
# what: one page that sets a dash array of N numbers and then repeats "q Q" N times
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import one_page_pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    dash = b" ".join(b"%d" % (1 + i % 5) for i in range(n))
    one_page_pdf(sys.argv[2], b"[" + dash + b"] 0 d\n" + b"q Q\n" * n + b"0 0 10 10 re S\n")


if __name__ == "__main__":
    main()
