#!/usr/bin/env python3
# n: 4000
# what: one page showing N strings in a CID font whose dictionary (with N widths) is direct in the resources
import sys


def write_pdf(path, content, resources):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
        + resources + b" /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    n = int(sys.argv[1])
    # A CID font with a widths array of N entries, all of it direct.
    widths = b" ".join(b"%d [%d]" % (i, 500 + i % 7) for i in range(n))
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H"
            b" /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test"
            b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            b" /FontDescriptor << /Type /FontDescriptor /FontName /Test /Flags 4"
            b" /FontBBox [0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200"
            b" /CapHeight 700 /StemV 80 >>"
            b" /DW 1000 /W [" + widths + b"] >>] >>")
    content = b"BT /F1 12 Tf 10 10 Td\n" + b"<00010002> Tj\n" * n + b"ET\n"
    write_pdf(sys.argv[2], content, b"<< /Font << /F1 " + font + b" >> >>")


if __name__ == "__main__":
    main()
