#!/usr/bin/env python3
# n: 2000
# what: one page showing N text runs that take turns among 12 embedded TrueType fonts (Flate programs of about 150 KB)
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "data", "fonts"))
from hostile_pdf import arguments, one_page_pdf, stream  # noqa: E402
from make_glyph_test_fonts import cmap_format4, cmap_table, font, square  # noqa: E402

FONTS = 12
GLYPHS = 3000


def program(index):
    # Many glyphs make the program large; codes 0x41 to 0x5A are mapped.
    names = [".notdef"] + ["g%d_%d" % (index, i) for i in range(1, GLYPHS)]
    glyphs = [square(400 + i % 97) for i in range(GLYPHS)]
    cmap = cmap_table([(3, 1, cmap_format4({0x41 + i: 1 + i for i in range(26)}))])
    return font(names, glyphs, cmap, "Hostile%d" % index)


def main():
    n, out = arguments(__file__)
    extra = []
    fonts = []
    for i in range(FONTS):
        first = 5 + 3 * i
        fonts.append("/F%d %d 0 R" % (i, first))
        extra.append("<< /Type /Font /Subtype /TrueType /BaseFont /Hostile%d /Encoding"
                     " /WinAnsiEncoding /FontDescriptor %d 0 R >>" % (i, first + 1))
        extra.append("<< /Type /FontDescriptor /FontName /Hostile%d /Flags 32 /FontBBox"
                     " [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700"
                     " /StemV 80 /FontFile2 %d 0 R >>" % (i, first + 2))
        extra.append(stream(program(i), compress=True))
    lines = ["BT 10 10 Td"]
    for k in range(n):
        lines.append("/F%d 10 Tf (ABC) Tj" % (k % FONTS))
    lines.append("ET")
    one_page_pdf(out, "\n".join(lines) + "\n", "/Font << %s >>" % " ".join(fonts), extra)


if __name__ == "__main__":
    main()
