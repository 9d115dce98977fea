#!/usr/bin/env python3
# n: 16000
# program: pdf-roundtrip {pdf}
# what: an array of N direct streams without Length whose "endstream" stands in their line, no line of its own
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import arguments, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    # Without a line of its own, the data of each ends at its first
    # "endstream": the search for such a line must stop at the next stream's
    # data rather than run on to the end of the array for each.
    item = b"<< /Kind /Note >>\nstream\n% endstream in a comment\n0 0 1 rg endstream"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>"
        b" /Contents 4 0 R /PieceInfo 5 0 R >>",
        stream(b"0 0 1 rg 0 0 10 10 re f\n"),
        b"[\n" + b"\n".join([item] * n) + b"\n]",
    ]
    write_pdf(out, objects, version=b"1.7")


if __name__ == "__main__":
    main()
