#!/usr/bin/env python3
# make_font_fixture.py OUT.pdf
#
# Writes a one-page PDF with four fonts for the font-record tests:
#   F1  TrueType, DejaVu Sans embedded whole as FontFile2, Widths from the
#       program's hmtx (per 1000 units), no subset prefix
#   F2  Type1 whose program is FontFile3 /OpenType (Nimbus Roman, CFF
#       outlines), Widths from its hmtx, subset-style prefix ABCDEF+
#   F3  Type 3 without BaseFont, one glyph
#   F4  the same TrueType program with the Widths of A, B and C edited so
#       that they disagree with it
#   F5  Helvetica, not embedded, marked as a printer-mark font
#   F6  Type 3 whose glyph paints an inline image (a bitmap font), named
# The programs come from fonts-dejavu-core and fonts-urw-base35. Widths are
# given for the codes 32..126, taken through the programs' Unicode cmap for
# the characters the codes stand for without an Encoding.
import struct
import sys

TRUETYPE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
OPENTYPE = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"
FIRST, LAST = 32, 126


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    out = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        out[tag.decode("latin-1")] = data[offset:offset + length]
    return out


def unicode_glyphs(cmap, wanted):
    # The (3, 1) subtable, format 4.
    count = struct.unpack(">H", cmap[2:4])[0]
    for i in range(count):
        platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (platform, encoding) != (3, 1):
            continue
        sub = cmap[offset:]
        assert struct.unpack(">H", sub[0:2])[0] == 4
        segs = struct.unpack(">H", sub[6:8])[0] // 2
        ends = struct.unpack(">%dH" % segs, sub[14:14 + 2 * segs])
        starts_at = 16 + 2 * segs
        starts = struct.unpack(">%dH" % segs, sub[starts_at:starts_at + 2 * segs])
        deltas = struct.unpack(">%dh" % segs, sub[starts_at + 2 * segs:starts_at + 4 * segs])
        ranges_at = starts_at + 4 * segs
        ranges = struct.unpack(">%dH" % segs, sub[ranges_at:ranges_at + 2 * segs])
        glyphs = {}
        for code in wanted:
            for s in range(segs):
                if starts[s] <= code <= ends[s]:
                    if ranges[s] == 0:
                        glyphs[code] = (code + deltas[s]) & 0xFFFF
                    else:
                        at = ranges_at + 2 * s + ranges[s] + 2 * (code - starts[s])
                        g = struct.unpack(">H", sub[at:at + 2])[0]
                        glyphs[code] = (g + deltas[s]) & 0xFFFF if g else 0
                    break
        return glyphs
    raise SystemExit("no (3, 1) cmap")


def widths(path, unicodes):
    data = open(path, "rb").read()
    t = tables(data)
    units = struct.unpack(">H", t["head"][18:20])[0]
    metrics = struct.unpack(">H", t["hhea"][34:36])[0]
    advances = [struct.unpack(">H", t["hmtx"][4 * i:4 * i + 2])[0] for i in range(metrics)]
    glyphs = unicode_glyphs(t["cmap"], unicodes.values())
    out = []
    for code in range(FIRST, LAST + 1):
        g = glyphs.get(unicodes[code], 0)
        adv = advances[min(g, metrics - 1)] if g else 0
        out.append(round(adv * 1000 / units) if g else 0)
    return data, out


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_font_fixture.py OUT.pdf")
    ascii = {code: code for code in range(FIRST, LAST + 1)}
    # A Type 1 font without Encoding uses the program's built-in (standard)
    # encoding, where 39 and 96 are the curly quotes.
    standard = dict(ascii)
    standard[39], standard[96] = 0x2019, 0x2018
    tt, tt_widths = widths(TRUETYPE, ascii)
    ot, ot_widths = widths(OPENTYPE, standard)
    edited = list(tt_widths)
    for code in b"ABC":
        edited[code - FIRST] += 150

    def warr(ws):
        return b"[" + b" ".join(b"%d" % w for w in ws) + b"]"

    content = (b"BT /F1 12 Tf 72 700 Td (TrueType) Tj ET\n"
               b"BT /F2 12 Tf 72 680 Td (OpenType) Tj ET\n"
               b"BT /F3 12 Tf 72 660 Td (a) Tj ET\n"
               b"BT /F4 12 Tf 72 640 Td (ABC) Tj ET\n"
               b"BT /F5 12 Tf 72 620 Td (Marks) Tj ET\n"
               b"BT /F6 12 Tf 72 600 Td (b) Tj ET\n")
    glyph = b"500 0 0 0 400 400 d1 0 0 400 400 re f"
    bitmap_glyph = (b"8 0 0 0 8 8 d1 q 8 0 0 8 0 0 cm BI /W 8 /H 8 /IM true /BPC 1 ID "
                    + bytes([0x55, 0xAA] * 4) + b"\nEI Q")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R /F2 7 0 R /F3 9 0 R /F4 11 0 R /F5 15 0 R"
        b" /F6 16 0 R >> >> >>",
        stream(b"", content),
        # 5, 6: TrueType
        b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126"
        b" /Widths " + warr(tt_widths) + b" /FontDescriptor 6 0 R >>",
        b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232]"
        b" /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80"
        b" /FontFile2 13 0 R >>",
        # 7, 8: Type1 with an OpenType program
        b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusRoman-Regular /FirstChar 32"
        b" /LastChar 126 /Widths " + warr(ot_widths) + b" /FontDescriptor 8 0 R >>",
        b"<< /Type /FontDescriptor /FontName /ABCDEF+NimbusRoman-Regular /Flags 34"
        b" /FontBBox [-168 -281 1031 924] /ItalicAngle 0 /Ascent 683 /Descent -217"
        b" /CapHeight 662 /StemV 84 /FontFile3 14 0 R >>",
        # 9, 10: Type 3 without BaseFont
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 400 400] /FontMatrix [0.001 0 0 0.001 0 0]"
        b" /CharProcs << /a 10 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
        b" /FirstChar 97 /LastChar 97 /Widths [500] >>",
        stream(b"", glyph),
        # 11, 12: the TrueType program again, Widths edited
        b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans-Edited /FirstChar 32"
        b" /LastChar 126 /Widths " + warr(edited) + b" /FontDescriptor 12 0 R >>",
        b"<< /Type /FontDescriptor /FontName /DejaVuSans-Edited /Flags 32"
        b" /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236"
        b" /CapHeight 729 /StemV 80 /FontFile2 13 0 R >>",
        stream(b"/Length1 %d" % len(tt), tt),
        stream(b"/Subtype /OpenType", ot),
        # 15: printer-mark font
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
        b" /MaravelPrinterMarkFontVersion /V1 >>",
        # 16, 17: a bitmap Type 3 font
        b"<< /Type /Font /Subtype /Type3 /BaseFont /BitmapGlyphs /FontBBox [0 0 8 8]"
        b" /FontMatrix [0.125 0 0 0.125 0 0] /CharProcs << /b 17 0 R >>"
        b" /Encoding << /Type /Encoding /Differences [98 /b] >> /FirstChar 98 /LastChar 98"
        b" /Widths [8] >>",
        stream(b"", bitmap_glyph),
    ]
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(sys.argv[1], "wb").write(bytes(out))


main()
