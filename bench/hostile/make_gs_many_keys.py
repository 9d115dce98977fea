#!/usr/bin/env python3
# n: 4000
# what: one page applying, N times, an ExtGState whose dictionary has N keys
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import one_page_pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    keys = b" ".join(b"/K%d %d" % (i, i) for i in range(n))
    one_page_pdf(sys.argv[2], b"/G0 gs 0 0 1 1 re f\n" * n,
                 b"/ExtGState << /G0 << /Type /ExtGState /LW 2 " + keys + b" >> >>")


if __name__ == "__main__":
    main()
