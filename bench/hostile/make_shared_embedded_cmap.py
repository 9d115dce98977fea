#!/usr/bin/env python3
# n: 1000
# what: N Type 0 fonts whose Encoding is one embedded CMap stream of N cidchar entries, each font shown once
"""Writes a one-page PDF with N Type 0 fonts F0..F(N-1) that all name the same
embedded CMap stream (N two-byte cidchar entries) and share one descendant
font; the page selects and shows every font once. A reader that reads the
CMap per font does N times the CMap's work."""
from hostile_pdf import arguments, one_page, stream, write_pdf


def cmap_program(entries):
    lines = [b"/CIDInit /ProcSet findresource begin", b"12 dict begin", b"begincmap",
             b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def",
             b"/CMapName /Hostile def", b"/CMapType 1 def",
             b"1 begincodespacerange", b"<0000> <FFFF>", b"endcodespacerange"]
    # Sections of at most 100 entries, as CMap programs are written.
    for start in range(0, entries, 100):
        count = min(100, entries - start)
        lines.append(b"%d begincidchar" % count)
        for i in range(start, start + count):
            lines.append(b"<%04X> %d" % (i, i + 1))
        lines.append(b"endcidchar")
    lines += [b"endcmap", b"CMapName currentdict /CMap defineresource pop", b"end", b"end"]
    return b"\n".join(lines) + b"\n"


def main():
    n, out = arguments("make_shared_embedded_cmap.py")
    cmap = 5 + n
    descendant = cmap + 1
    fonts = b" ".join(b"/F%d %d 0 R" % (i, 5 + i) for i in range(n))
    content = b"BT 10 10 Td " + b" ".join(b"/F%d 12 Tf <%04X> Tj" % (i, i % 0x10000)
                                          for i in range(n)) + b" ET"
    objects = one_page(b"<< /Font << " + fonts + b" >> >>") + [stream(content, compress=True)]
    objects += [b"<< /Type /Font /Subtype /Type0 /BaseFont /Hostile /Encoding %d 0 R "
                b"/DescendantFonts [%d 0 R] >>" % (cmap, descendant)] * n
    objects += [
        stream(cmap_program(n), b"/Type /CMap /CMapName /Hostile /CIDSystemInfo "
               b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>", compress=True),
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Hostile "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        b"/FontDescriptor %d 0 R /DW 500 >>" % (descendant + 1),
        b"<< /Type /FontDescriptor /FontName /Hostile /Flags 4 /FontBBox [0 0 1000 1000] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
    ]
    write_pdf(out, objects)


if __name__ == "__main__":
    main()
