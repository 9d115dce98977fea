#!/usr/bin/env python3
"""Fixtures of the text-to-outlines fix: one page each showing "ABC" at
24 pt in a font embedded the way the font checks flag it. The font
programs are those of tests/data/outlining/make_font_fixtures.py (built
with fontTools, Debian python3-fonttools), which this module imports.

write(outdir) writes the files and answers their names:
  outline-truetype.pdf  TrueType, WinAnsiEncoding, FontFile2
  outline-type1c.pdf    Type1 with a Type1C program (FontFile3)
  outline-cidtype2.pdf  Type0, Identity-H, CIDFontType2 (FontFile2)
  outline-cidtype0.pdf  Type0, Identity-H, CIDFontType0 with a CID-keyed
                        CIDFontType0C program

Run as a script: outline_fixtures.py OUTDIR
"""
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fixture_pdf import load_script, pdf, stream, write_all  # noqa: E402


# fontTools stamps the fonts' head table with this time when it is set (else
# with the present one): the same bytes on every run.
os.environ.setdefault("SOURCE_DATE_EPOCH", "0")
FONTS = load_script(os.path.join(HERE, "..", "outlining", "make_font_fixtures.py"),
                    "outlining_font_fixtures")


def _program(data, entries):
    return stream(entries + b" /Filter /FlateDecode", zlib.compress(data))


def _page(font, content, extra):
    """Catalog, pages, a 300 x 200 page whose /F1 is object 5, its content,
    the font (5) and the objects after it (from 6)."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200]"
        b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        stream(b"", content),
        font,
    ] + extra)


TEXT = b"0 0 0 1 k BT /F1 24 Tf 20 100 Td (ABC) Tj ET"
CID_TEXT = b"0 0 0 1 k BT /F1 24 Tf 20 100 Td <004100420043> Tj ET"


def truetype():
    program = FONTS.mac_unicode_ttf()
    names = {0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C"}
    return _page(
        ("<< /Type /Font /Subtype /TrueType /BaseFont /Fixture /Encoding /WinAnsiEncoding"
         " /FirstChar 32 /LastChar 67 /Widths [%s] /FontDescriptor 6 0 R >>"
         % FONTS.widths(32, 67, names)).encode(), TEXT,
        [FONTS.descriptor("Fixture", 32, "FontFile2", "7 0 R").encode(),
         _program(program, b"/Length1 %d" % len(program))])


def type1c():
    names = {0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C"}
    return _page(
        ("<< /Type /Font /Subtype /Type1 /BaseFont /FixtureCFF /FirstChar 32 /LastChar 67"
         " /Widths [%s] /FontDescriptor 6 0 R >>" % FONTS.widths(32, 67, names)).encode(), TEXT,
        [FONTS.descriptor("FixtureCFF", 32, "FontFile3", "7 0 R").encode(),
         _program(FONTS.cff_program(), b"/Subtype /Type1C")])


def cidtype2():
    program = FONTS.mac_unicode_ttf()
    # Glyphs 2, 3 and 4 of the program are A, B and C.
    return _page(
        b"<< /Type /Font /Subtype /Type0 /BaseFont /Fixture /Encoding /Identity-H"
        b" /DescendantFonts [6 0 R] >>",
        b"0 0 0 1 k BT /F1 24 Tf 20 100 Td <000200030004> Tj ET",
        [b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Fixture /CIDSystemInfo"
         b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500"
         b" /W [2 [600 700 650]] /FontDescriptor 7 0 R /CIDToGIDMap /Identity >>",
         FONTS.descriptor("Fixture", 32, "FontFile2", "8 0 R").encode(),
         _program(program, b"/Length1 %d" % len(program))])


def cidtype0():
    # CIDs 65, 66 and 67 of the CID-keyed program are A, B and C.
    return _page(
        b"<< /Type /Font /Subtype /Type0 /BaseFont /FixtureCID /Encoding /Identity-H"
        b" /DescendantFonts [6 0 R] >>", CID_TEXT,
        [b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /FixtureCID /CIDSystemInfo"
         b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600"
         b" /FontDescriptor 7 0 R >>",
         FONTS.descriptor("FixtureCID", 32, "FontFile3", "8 0 R").encode(),
         _program(FONTS.cid_keyed_cff(), b"/Subtype /CIDFontType0C")])


FIXTURES = {
    "outline-truetype.pdf": truetype,
    "outline-type1c.pdf": type1c,
    "outline-cidtype2.pdf": cidtype2,
    "outline-cidtype0.pdf": cidtype0,
}


def write(outdir):
    return write_all(outdir, FIXTURES)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: outline_fixtures.py OUTDIR")
    for written in write(sys.argv[1]):
        print(written)
