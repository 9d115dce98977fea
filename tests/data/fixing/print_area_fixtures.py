#!/usr/bin/env python3
"""Fixtures of the removal of objects outside the print area, in raw PDF.

write(outdir) writes the files and answers their names:
  print-area.pdf   a 300 x 200 page whose TrimBox [50 50 250 150] is the
                   print area, with objects inside it, crossing its edge and
                   outside it (in the slug): images and forms, filled paths
                   (f and f*), rules (2 pt and hairlines), a rectangle that
                   only touches the area's edge, text objects (one kept, one
                   split, one outside), a shading and inline images. The
                   comments in the content say what each object is.

Run as a script: print_area_fixtures.py OUTDIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pdf import pdf, stream, write_all  # noqa: E402


# Every object of the content, with what the removal does with it.
CONTENT = [
    (b"BT /F1 10 Tf 60 60 Td (FIRST) Tj ET", b"inside: a text object before any font"),
    (b"q 40 0 0 40 30 80 cm /Im1 Do Q", b"crosses the left edge: stays"),
    (b"q 20 0 0 20 10 10 cm /Im1 Do Q", b"in the slug: removed"),
    (b"q 1 0 0 1 10 10 cm /Fm1 Do Q", b"form whose BBox reaches in (its unit square does not)"),
    (b"q 1 0 0 1 250 0 cm /Fm2 Do Q", b"form in the slug: removed"),
    (b"0 0 1 rg 5 5 30 30 re f", b"filled, outside: ended with n"),
    (b"1 0 0 rg 260 160 m 290 160 l 290 190 l h f*", b"even-odd, outside: ended with n"),
    (b"0 1 0 rg 150 110 m 170 110 l 170 130 l h f*", b"even-odd, inside"),
    (b"0 G 2 w 60 140 m 240 140 l S", b"a 2 pt rule inside"),
    (b"0 w 60 146 m 240 146 l S", b"a hairline inside"),
    (b"0 w 10 180 m 290 180 l S", b"a hairline outside: ended with n"),
    (b"0 0 0 1 k 250 60 20 20 re f", b"touches the right edge only: ended with n"),
    (b"BT /F1 12 Tf 60 100 Td (IN) Tj 200 0 Td (OUT) Tj ET", b"split: IN stays, OUT goes"),
    (b"BT /F1 12 Tf 260 20 Td (SLUG) Tj ET", b"text outside: removed"),
    (b"q 0 0 40 40 re W n /Sh1 sh Q", b"shading clipped outside: removed"),
    (b"q 20 0 0 10 5 160 cm BI /W 2 /H 1 /BPC 8 /CS /G ID AZ EI Q", b"inline, outside: removed"),
    (b"q 20 0 0 10 100 70 cm BI /W 2 /H 1 /BPC 8 /CS /G ID AZ EI Q", b"inline image inside"),
]

FONT = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126"
        b" /Widths [" + b" ".join([b"600"] * 95) + b"] /FontDescriptor 9 0 R >>")
DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /Helvetica /Flags 32"
              b" /FontBBox [-166 -225 1000 931] /ItalicAngle 0 /Ascent 718 /Descent -207"
              b" /CapHeight 718 /StemV 88 >>")


def print_area():
    content = b"\n".join(b"%% " + note + b"\n" + ops for ops, note in CONTENT)
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /TrimBox [50 50 250 150]"
        b" /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R"
        b" /Fm2 8 0 R >> /Shading << /Sh1 10 0 R >> >> /Contents 4 0 R >>",
        stream(b"", content),
        FONT,
        stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8"
                b" /ColorSpace /DeviceGray", b"\x00\x80\xc0\x40"),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                b"0.5 g 40 40 60 60 re f"),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 40 40]", b"0.2 g 0 0 40 40 re f"),
        DESCRIPTOR,
        b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 40 0] /Function"
        b" << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
    ])


FIXTURES = {"print-area.pdf": print_area}


def write(outdir):
    return write_all(outdir, FIXTURES)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: print_area_fixtures.py OUTDIR")
    for written in write(sys.argv[1]):
        print(written)
