#!/usr/bin/env python3
# n: 1000
# what: Type 3 fonts nested 12 deep as direct dictionaries, N glyphs each showing text in the next one
"""Writes a one-page PDF whose Type 3 font F0 has N glyphs; every glyph shows
a character of F1, a direct font dictionary in F0's resources; F1's N glyphs
show F2, and so on 12 levels down. No glyph paints or sets a colour, so an
analysis of the glyphs has to look at every glyph of every level."""
import sys

from hostile_pdf import one_page, stream, write_pdf

DEPTH = 12


def font_dict(level, glyphs, glyph_ref):
    procs = " ".join("/g%d %d 0 R" % (i, glyph_ref) for i in range(glyphs))
    resources = ""
    if level + 1 < DEPTH:
        resources = "/Resources << /Font << /F %s >> >> " % font_dict(level + 1, glyphs, glyph_ref + 1)
    return ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
            "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << %s >> "
            "/Encoding << /Type /Encoding /Differences [97 /g0] >> "
            "/FirstChar 97 /LastChar 97 /Widths [1000] %s>>" % (procs, resources))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_type3_nested_fonts.py N OUT.pdf")
    glyphs = int(sys.argv[1])
    objects = one_page(b"<< /Font << /F0 5 0 R >> >>")
    page = b"BT /F0 12 Tf 10 10 Td (a) Tj ET"
    objects.append(stream(page))
    # Object 5 is the outer font; objects 6 to 6 + DEPTH - 1 are the glyph
    # procedures of levels 0 to DEPTH - 1 (level i shows level i + 1).
    objects.append(font_dict(0, glyphs, 6))
    for level in range(DEPTH):
        body = b"1000 0 0 0 1000 1000 d1 0 0 m 1000 1000 l S"
        if level + 1 < DEPTH:
            body += b" BT /F 1 Tf (a) Tj ET"
        objects.append(stream(body))

    write_pdf(sys.argv[2], objects)


if __name__ == "__main__":
    main()
