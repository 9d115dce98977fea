#!/usr/bin/env python3
# n: 10000
# what: an embedded CMap of N four-byte code-space ranges and a string of 4N bytes that falls in none
"""Writes a one-page PDF whose Type 0 font has an embedded CMap with N
four-byte code-space ranges <00xxxxxx> (none starting with FF) and shows one
string of 4N bytes FF: no code of the string lies in a range, so every code
is matched against the ranges by its leading bytes."""
import sys

from hostile_pdf import one_page, stream, write_pdf


def cmap_program(ranges):
    lines = [b"/CIDInit /ProcSet findresource begin", b"12 dict begin", b"begincmap",
             b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def",
             b"/CMapName /Hostile def", b"/CMapType 1 def"]
    # Sections of at most 100 entries, as CMap programs are written.
    for start in range(0, ranges, 100):
        count = min(100, ranges - start)
        lines.append(b"%d begincodespacerange" % count)
        for i in range(start, start + count):
            lines.append(b"<%08X> <%08X>" % (i * 2, i * 2))
        lines.append(b"endcodespacerange")
    lines.append(b"1 begincidrange")
    lines.append(b"<00000000> <00FFFFFF> 0")
    lines.append(b"endcidrange")
    lines += [b"endcmap", b"CMapName currentdict /CMap defineresource pop", b"end", b"end"]
    return b"\n".join(lines) + b"\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_cmap_codespace_ranges.py N OUT.pdf")
    n = int(sys.argv[1])
    content = b"BT /F0 12 Tf 10 10 Td <" + b"FF" * (4 * n) + b"> Tj ET"
    objects = one_page(b"<< /Font << /F0 5 0 R >> >>") + [
        stream(content, compress=True),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding 6 0 R "
        b"/DescendantFonts [7 0 R] >>",
        stream(cmap_program(n), b"/Type /CMap /CMapName /Hostile /CIDSystemInfo "
               b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>", compress=True),
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        b"/FontDescriptor 8 0 R /DW 500 >>",
        b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
    ]

    write_pdf(sys.argv[2], objects)


if __name__ == "__main__":
    main()
