#!/usr/bin/env python3
# n: 32000
# program: pdf-roundtrip {pdf} {out}/out.pdf
# beside: gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dNoOutputFonts -o {out}/gs.pdf {pdf}
# what: N stream objects without Length whose dictionary ends in a hex string, without endstream, objects on one line
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import classic_section, header, piece_info_page  # noqa: E402
from hostile_pdf import arguments, obj  # noqa: E402


def main():
    n, out = arguments(__file__)
    # Each stream's data ends where its object's endobj is followed by the
    # next object; its dictionary ends in ">>>", the
    # hex string's ">" and the dictionary's ">>". A search for
    # the end that starts afresh at each stream and runs on past the next
    # objects reads the rest of the line for each: its cost grows with the
    # square of N.
    pdf = header(b"1.7")
    offsets = {}
    objects = piece_info_page() + [
        # Every stream below is reachable, so that a save reads them all.
        b"[" + b" ".join(b"%d 0 R" % (6 + i) for i in range(n)) + b"]",
    ]
    for number, body in enumerate(objects, start=1):
        offsets[number] = len(pdf)
        pdf += obj(number, body)
    for i in range(n):
        offsets[6 + i] = len(pdf)
        pdf += b"%d 0 obj <</A<41>>>stream\nq Q endobj " % (6 + i)
    at = len(pdf)
    pdf += b"\n" + classic_section(offsets, 6 + n)
    pdf += b"startxref\n%d\n%%%%EOF\n" % (at + 1)
    with open(out, "wb") as f:
        f.write(pdf)


if __name__ == "__main__":
    main()
