#!/usr/bin/env python3
# n: 16000
# program: pdf-roundtrip {pdf}
# beside: gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dNoOutputFonts -o {out}/gs.pdf {pdf}
# what: an array of N direct streams without Length whose "endstream" stands in their line, no line of its own
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import arguments, piece_info_page, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    # The data of each ends at the "endstream" that the next dictionary (or
    # the array's close) follows, not at the one in its comment: the search
    # must stop there rather than run on to the end of the array for each,
    # so that each item's data is read once.
    item = b"<< /Kind /Note >>\nstream\n% endstream in a comment\n0 0 1 rg endstream"
    objects = piece_info_page() + [b"[\n" + b"\n".join([item] * n) + b"\n]"]
    write_pdf(out, objects, version=b"1.7")


if __name__ == "__main__":
    main()
