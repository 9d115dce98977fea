#!/usr/bin/env python3
# n: 4000
# what: one page showing N strings in a CID font whose dictionary (with N widths) is direct in the resources
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import one_page_pdf  # noqa: E402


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
    one_page_pdf(sys.argv[2], content, b"/Font << /F1 " + font + b" >>")


if __name__ == "__main__":
    main()
