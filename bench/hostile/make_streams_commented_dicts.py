#!/usr/bin/env python3
# n: 16000
# program: pdf-roundtrip {pdf}
# beside: gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dNoOutputFonts -o {out}/gs.pdf {pdf}
# what: an array of N direct streams without Length, a comment between each dictionary and its "stream"
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import arguments, piece_info_page, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    # The data of each ends at the "endstream" that the next dictionary
    # follows; the comment hides the next stream's "stream" from a search
    # that looks for it right after ">>", which then runs on to the end of
    # the array for each item.
    item = b"<< >>%c\nstream\nq Q endstream "
    objects = piece_info_page() + [b"[" + item * n + b"]"]
    write_pdf(out, objects, version=b"1.7")


if __name__ == "__main__":
    main()
