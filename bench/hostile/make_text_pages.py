#!/usr/bin/env python3
# n: 250
# what: N A4 pages of a few lines of black Helvetica text each (ink coverage renders every page)
"""Writes a document of N plain pages, each with a few lines of black text
in one shared Helvetica font. Nothing in it is hostile but its length: the
ink-coverage render draws every page, so its cost per page must not grow
with the pages drawn before it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments("make_text_pages.py")
    # 1 catalog, 2 page tree, 3 font; page i: 4 + 2i, its content 5 + 2i.
    kids = b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(n))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n,
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    for i in range(n):
        lines = b"".join(b"0 -16 Td (Page %d, line %d: the quick brown fox.) Tj\n" % (i + 1, k)
                         for k in range(5))
        content = b"0 g BT /F1 12 Tf 72 770 Td\n" + lines + b"ET\n"
        objects[4 + 2 * i] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]"
                              b" /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                              % (5 + 2 * i))
        objects[5 + 2 * i] = stream(content)
    write_pdf(out, objects)


if __name__ == "__main__":
    main()
