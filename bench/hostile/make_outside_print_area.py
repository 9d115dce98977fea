#!/usr/bin/env python3
# n: 5000
# what: N text objects half inside and half outside the trim box, N images and N paths in the slug
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import write_pdf, stream  # noqa: E402

FONT = ("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126"
        " /Widths [" + " ".join(["600"] * 95) + "] /FontDescriptor << /Type /FontDescriptor"
        " /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 931] /ItalicAngle 0"
        " /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >> >>")


def main():
    n = int(sys.argv[1])
    parts = []
    for i in range(n):
        y = 60 + i % 680
        # The first string lies inside the trim box, the second beyond it.
        parts.append(b"BT /F1 8 Tf 60 %d Td (IN) Tj 500 0 Td (OUT) Tj ET\n" % y)
        parts.append(b"q 10 0 0 10 5 %d cm /Im1 Do Q\n" % (i % 780))
        parts.append(b"5 %d 20 3 re f\n" % (i % 780))
    write_pdf(sys.argv[2], [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /TrimBox [36 36 576 756]"
        " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >>"
        " /Contents 4 0 R >>",
        stream(b"".join(parts)),
        FONT,
        stream(b"A", b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
               b" /ColorSpace /DeviceGray"),
    ])


if __name__ == "__main__":
    main()
