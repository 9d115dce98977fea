#!/usr/bin/env python3
# n: 250
# what: a CID font whose W array names one array of 4N widths N times, under N first CIDs
"""Writes a one-page PDF whose Type 0 font's descendant has a W array of N
entries "c 9 0 R", each naming the same array object of 4N widths, and a W2
array built the same way over an array of 4N vertical metrics. The file
holds 4N widths once; a reader that copies the named array for every entry
holds N times as many."""
import sys
import zlib


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_cid_widths_shared_array.py N OUT.pdf")
    n = int(sys.argv[1])
    widths = b"[" + b" ".join(b"500" for _ in range(4 * n)) + b"]"
    metrics = b"[" + b" ".join(b"-1000 250 880" for _ in range(4 * n)) + b"]"
    w = b"[" + b" ".join(b"%d 9 0 R" % (i * 4 * n) for i in range(n)) + b"]"
    w2 = b"[" + b" ".join(b"%d 10 0 R" % (i * 4 * n) for i in range(n)) + b"]"
    content = b"BT /F0 12 Tf 10 10 Td <00010002000300040005> Tj ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
        b"/Resources << /Font << /F0 5 0 R >> >> /Contents 4 0 R >>",
        (b"", content),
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

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, obj in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number
        if isinstance(obj, tuple):
            data = zlib.compress(obj[1])
            out += b"<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (obj[0], len(data))
            out += data + b"\nendstream"
        else:
            out += obj
        out += b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
