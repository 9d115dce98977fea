#!/usr/bin/env python3
# n: 200
# what: N pages sharing one resource dictionary whose Font dictionary has N+1 entries and whose XObject dictionary has N forms without resources, each naming a font
"""Writes an N-page PDF for text to outlines and the sweep of the fonts it
leaves unnamed. Every page shares one resource dictionary: its Font
dictionary holds /T0, an embedded TrueType font (DejaVu Sans from the
system) that each page shows one line of, and /H1 ... /HN, one Helvetica
(not embedded, so its text stays); its XObject dictionary holds N forms
without resources of their own, form i naming /Hi. Page i shows /T0 and /Hi
text and paints form i. Outlining and the sweep must cost one pass: the
forms are walked once, and meeting them again under the same resources,
the names of the Font dictionary and the look at every object for the
referrers of the two dictionaries are each linear in N."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, stream, write_pdf  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def main():
    n, out = arguments("make_outline_font_sweep.py")
    try:
        with open(FONT, "rb") as f:
            program = f.read()
    except OSError as e:
        sys.exit("make_outline_font_sweep.py: %s (fonts-dejavu-core)" % e)
    first_form, first_page = 10, 10 + n
    fonts = b" ".join([b"/T0 6 0 R"] + [b"/H%d 9 0 R" % (i + 1) for i in range(n)])
    forms = b" ".join(b"/Fm%d %d 0 R" % (i + 1, first_form + i) for i in range(n))
    kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(n))
    widths = b"[" + b" 600" * 95 + b"]"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n,
        b"<< /Font 4 0 R /XObject 5 0 R >>",
        b"<< " + fonts + b" >>",
        b"<< " + forms + b" >>",
        b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126"
        b" /Widths " + widths + b" /Encoding /WinAnsiEncoding /FontDescriptor 7 0 R >>",
        b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793"
        b" 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80"
        b" /FontFile2 8 0 R >>",
        stream(program, b"/Length1 %d" % len(program), compress=True),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    for i in range(n):
        objects.append(stream(b"BT /H%d 8 Tf 10 10 Td (form) Tj ET" % (i + 1),
                              b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]"))
    for i in range(n):
        number = first_page + 2 * i
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources 3 0 R"
                       b" /Contents %d 0 R >>" % (number + 1))
        objects.append(stream(b"BT /T0 12 Tf 10 50 Td (Page %d) Tj ET BT /H%d 12 Tf 10 30 Td"
                              b" (kept) Tj ET /Fm%d Do" % (i + 1, i + 1, i + 1)))
    write_pdf(out, objects)


main()
