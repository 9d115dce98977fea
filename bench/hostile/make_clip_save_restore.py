#!/usr/bin/env python3
# n: 10000
# what: one page that clips to a path of N segments and then repeats "q Q" N times
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import one_page_pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    path = b"0 0 m\n" + b"".join(b"%d %d l\n" % (i % 97, i % 89) for i in range(n)) + b"h W n\n"
    one_page_pdf(sys.argv[2], path + b"q Q\n" * n + b"0 0 10 10 re f\n")


if __name__ == "__main__":
    main()
