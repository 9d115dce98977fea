#!/usr/bin/env python3
# n: 2000
# beside: gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dNoOutputFonts -o {out}/gs.pdf {pdf}
# what: N stream objects whose Length is wrong and that have neither endstream nor endobj
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import Unended, arguments, piece_info_page, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    objects = piece_info_page() + [
        # Every stream below is reachable, so that a save reads them all.
        b"[" + b" ".join(b"%d 0 R" % (6 + i) for i in range(n)) + b"]",
    ]
    # The data of each runs on to the end of the file: nothing ends it.
    objects += [Unended(b"<< /Length 999999 >>\nstream\nXX")] * n
    write_pdf(out, objects, version=b"1.7")


if __name__ == "__main__":
    main()
