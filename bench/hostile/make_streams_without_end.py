#!/usr/bin/env python3
# n: 2000
# what: N stream objects whose Length is wrong and that have neither endstream nor endobj
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import Unended, arguments, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>"
        b" /Contents 4 0 R /PieceInfo 5 0 R >>",
        stream(b"0 0 1 rg 0 0 10 10 re f\n"),
        # Every stream below is reachable, so that a save reads them all.
        b"[" + b" ".join(b"%d 0 R" % (6 + i) for i in range(n)) + b"]",
    ]
    # The data of each runs on to the end of the file: nothing ends it.
    objects += [Unended(b"<< /Length 999999 >>\nstream\nXX")] * n
    write_pdf(out, objects, version=b"1.7")


if __name__ == "__main__":
    main()
