#!/usr/bin/env python3
# n: 4
# what: a Type 0 font over an embedded TrueType program whose Flate CIDToGIDMap stream decodes to N MB
"""Writes a one-page PDF showing text in a Type 0 font (Identity-H over a
CIDFontType2 with a small embedded TrueType program) whose CIDToGIDMap
stream decodes to N megabytes of zeros: a map has at most 65536 two-byte
entries, so a reader needs 128 KB of it whatever N is."""
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "data", "fonts"))
from hostile_pdf import arguments, one_page_pdf, stream  # noqa: E402
from make_glyph_test_fonts import cmap_format4, cmap_table, font, square  # noqa: E402


def main():
    n, out = arguments(__file__)
    program = font([".notdef", "A"], [square(0), square(500)],
                   cmap_table([(3, 1, cmap_format4({0x41: 1}))]), "HostileMap")
    # The map compressed piece by piece, so the script needs little memory.
    packer = zlib.compressobj(9)
    piece = bytes(1 << 20)
    data = b"".join(packer.compress(piece) for _ in range(n)) + packer.flush()
    map_object = (b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data +
                  b"\nendstream")
    extra = [
        "<< /Type /Font /Subtype /Type0 /BaseFont /HostileMap /Encoding /Identity-H"
        " /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /HostileMap /CIDSystemInfo"
        " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R"
        " /CIDToGIDMap 9 0 R >>",
        "<< /Type /FontDescriptor /FontName /HostileMap /Flags 4 /FontBBox [0 0 1000 1000]"
        " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        stream(program, compress=True),
        map_object,
    ]
    one_page_pdf(out, "BT /F0 12 Tf 10 10 Td <00000001> Tj ET\n", "/Font << /F0 5 0 R >>",
                 [e.encode("latin-1") if isinstance(e, str) else e for e in extra])


if __name__ == "__main__":
    main()
