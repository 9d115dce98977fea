#!/usr/bin/env python3
# n: 2000
# what: N objects, each an array left open without endobj, all named by the page
"""N objects whose arrays are never closed and that have no endobj, each
listed in the cross-reference table and named by the page. A parser that
reads each to the end of the file, through all the objects after it, costs
N^2."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import Unended, arguments, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    first = 5
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /PieceInfo 4 0 R >>",
        b"[" + b" ".join(b"%d 0 R" % (first + k) for k in range(n)) + b"]",
    ]
    objects += [Unended(b"[ %d 1 2 3 /Name (text)" % k) for k in range(n)]
    write_pdf(out, objects)


if __name__ == "__main__":
    main()
