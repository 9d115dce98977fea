#!/usr/bin/env python3
# n: 250
# what: a CID font whose W array names one array of 4N widths N times, under N first CIDs
"""Writes a one-page PDF whose Type 0 font's descendant has a W array of N
entries "c 9 0 R", each naming the same array object of 4N widths, and a W2
array built the same way over an array of 4N vertical metrics. The file
holds 4N widths once; a reader that copies the named array for every entry
holds N times as many."""
import sys

from hostile_pdf import one_page, stream, write_pdf


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_cid_widths_shared_array.py N OUT.pdf")
    n = int(sys.argv[1])
    widths = b"[" + b" ".join(b"500" for _ in range(4 * n)) + b"]"
    metrics = b"[" + b" ".join(b"-1000 250 880" for _ in range(4 * n)) + b"]"
    w = b"[" + b" ".join(b"%d 9 0 R" % (i * 4 * n) for i in range(n)) + b"]"
    w2 = b"[" + b" ".join(b"%d 10 0 R" % (i * 4 * n) for i in range(n)) + b"]"
    content = b"BT /F0 12 Tf 10 10 Td <00010002000300040005> Tj ET"
    objects = one_page(b"<< /Font << /F0 5 0 R >> >>") + [
        stream(content, compress=True),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-H "
        b"/DescendantFonts [6 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Wide "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        b"/FontDescriptor 7 0 R /W 8 0 R /W2 11 0 R >>",
        b"<< /Type /FontDescriptor /FontName /Wide /Flags 4 /FontBBox [0 0 1000 1000] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
        w,
        widths,
        metrics,
        w2,
    ]

    write_pdf(sys.argv[2], objects)


if __name__ == "__main__":
    main()
