#!/usr/bin/env python3
# n: 32000
# program: pdf-roundtrip {pdf} {out}/out.pdf
# beside: gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dNoOutputFonts -o {out}/gs.pdf {pdf}
# what: N stream objects without Length whose dictionary ends in a string, without endstream, objects on one line
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import arguments, write_streams_without_end  # noqa: E402


def main():
    n, out = arguments(__file__)
    # Each dictionary ends in a string holding ">>".
    write_streams_without_end(out, n, b"<</A(>>)>>")


if __name__ == "__main__":
    main()
