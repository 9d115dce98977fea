#!/usr/bin/python3
# The font fixtures of the outlining tests: small fonts built with fontTools
# (Debian python3-fonttools) and PDF files, written in raw PDF syntax, that
# embed them and show text in them.
#
#   make_font_fixtures.py OUTDIR
#
# Every PDF has one page whose resources name one font /F1, always object 5,
# and whose content shows text in it. Glyph orders are fixed, so the tests
# know the glyph index of every name (GLYPHS below).
#
# TrueType programs (glyphs .notdef space A B C Adieresis, indexes 0 to 5):
#   mac-unicode.ttf: a Mac Roman (1,0) and a Microsoft Unicode (3,1)
#     charmap that disagree on purpose: (1,0) maps 0x43 to B, (3,1) maps
#     U+0043 to C; 0x80 (Mac Roman Adieresis) and U+00C4 both to Adieresis.
#   symbolic.ttf: only a Microsoft Symbol (3,0) charmap: U+F041 A, U+F042 B,
#     U+F020 space; C is in no charmap.
# CFF programs (glyphs .notdef space exclam A B C, indexes 0 to 5), cubic
#   outlines: fixture.cff (plain, glyph names), cid-keyed.cff (CID-keyed,
#   CIDs 32 33 65 66 67 for glyphs 1 to 5).
#
# PDF files:
#   truetype-macroman.pdf   TrueType, MacRomanEncoding, mac-unicode.ttf
#   truetype-winansi.pdf    TrueType, WinAnsiEncoding, mac-unicode.ttf
#   truetype-symbolic.pdf   TrueType, symbolic, no Encoding, symbolic.ttf
#   type1c.pdf              Type1 with a Type1C program and Differences
#                           [32 /space /exclam 65 /B /A]
#   type0-cidtype2-h.pdf    Type0, Identity-H, CIDFontType2, Identity map
#   type0-cidtype2-v.pdf    Type0, Identity-V, CIDFontType2, a 6-byte
#                           CIDToGIDMap stream (CID 0->0, 1->4, 2->2)
#   type0-cidtype0.pdf      Type0, Identity-H, CIDFontType0 with the
#                           CID-keyed program as CIDFontType0C; CID 7 is
#                           not in it
#   type0-cidtype0-plain.pdf  Type0, Identity-H, CIDFontType0 with the plain
#                           CFF program as CIDFontType0C
#   base-helvetica.pdf      Type1 Helvetica, not embedded
#   base-unknown.pdf        Type1 NoSuchFontAnywhere, not embedded
#   base-traversal.pdf      Type1 whose BaseFont climbs out of the base font
#                           folder to DejaVuSans.ttf, not embedded
#   broken-program.pdf      TrueType whose FontFile2 is no font program,
#                           shown by many text operators
import io
import sys
import zlib
from pathlib import Path

from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

TT_GLYPHS = [".notdef", "space", "A", "B", "C", "Adieresis"]
CFF_GLYPHS = [".notdef", "space", "exclam", "A", "B", "C"]
ADVANCE = {".notdef": 500, "space": 250, "exclam": 300, "A": 600, "B": 700,
           "C": 650, "Adieresis": 600}


def draw(pen, name, cubic):
    """Distinct boxes per glyph: A 50..550 x 0..700 (a triangle), B a
    rectangle 60..640 x 0..680, C a round shape 50..600 x 0..650, exclam a
    bar, Adieresis A's triangle, .notdef a frame, space nothing."""
    if name == "space":
        return
    if name in ("A", "Adieresis"):
        pen.moveTo((50, 0))
        pen.lineTo((550, 0))
        pen.lineTo((300, 700))
        pen.closePath()
    elif name == "B":
        pen.moveTo((60, 0))
        pen.lineTo((640, 0))
        pen.lineTo((640, 680))
        pen.lineTo((60, 680))
        pen.closePath()
    elif name == "C":
        pen.moveTo((325, 0))
        if cubic:
            pen.curveTo((475, 0), (600, 150), (600, 325))
            pen.curveTo((600, 500), (475, 650), (325, 650))
            pen.curveTo((175, 650), (50, 500), (50, 325))
            pen.curveTo((50, 150), (175, 0), (325, 0))
        else:
            pen.qCurveTo((600, 0), (600, 325))
            pen.qCurveTo((600, 650), (325, 650))
            pen.qCurveTo((50, 650), (50, 325))
            pen.qCurveTo((50, 0), (325, 0))
        pen.closePath()
    elif name == "exclam":
        pen.moveTo((100, 0))
        pen.lineTo((200, 0))
        pen.lineTo((200, 700))
        pen.lineTo((100, 700))
        pen.closePath()
    else:  # .notdef
        pen.moveTo((50, 0))
        pen.lineTo((450, 0))
        pen.lineTo((450, 700))
        pen.lineTo((50, 700))
        pen.closePath()


def subtable(platform, encoding, mapping, fmt=4):
    table = CmapSubtable.newSubtable(fmt)
    table.platformID = platform
    table.platEncID = encoding
    table.language = 0
    table.cmap = dict(mapping)
    return table


def truetype(family, cmaps):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(TT_GLYPHS)
    fb.setupCharacterMap({0x41: "A"})  # replaced below
    glyphs = {}
    for name in TT_GLYPHS:
        pen = TTGlyphPen(None)
        draw(pen, name, cubic=False)
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    # Left side bearings equal to each glyph's xMin, as a font compiler
    # writes them.
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics(
        {n: (ADVANCE[n], getattr(glyf[n], "xMin", 0)) for n in TT_GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font["cmap"].tables = cmaps
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def cff_program():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(CFF_GLYPHS)
    fb.setupCharacterMap({0x20: "space", 0x21: "exclam", 0x41: "A", 0x42: "B", 0x43: "C"})
    charstrings = {}
    for name in CFF_GLYPHS:
        pen = T2CharStringPen(ADVANCE[name], None)
        draw(pen, name, cubic=True)
        charstrings[name] = pen.getCharString()
    fb.setupCFF("FixtureCFF", {"FullName": "FixtureCFF"}, charstrings, {})
    fb.setupHorizontalMetrics({n: (ADVANCE[n], 0) for n in CFF_GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "FixtureCFF", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    # The bare CFF table is what FontFile3 holds.
    return fb.font["CFF "].compile(fb.font)


def cid_keyed_cff():
    """The CFF glyphs as a CID-keyed program (ROS Adobe-Identity-0): CIDs
    32 space, 33 exclam, 65 A, 66 B, 67 C at glyph indexes 1 to 5."""
    cids = [0, 32, 33, 65, 66, 67]
    names = [".notdef"] + ["cid%05d" % c for c in cids[1:]]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({})
    charstrings = {}
    for name, glyph in zip(names, CFF_GLYPHS):
        pen = T2CharStringPen(ADVANCE[glyph], None)
        draw(pen, glyph, cubic=True)
        charstrings[name] = pen.getCharString()
    fb.setupCFF("FixtureCID", {"FullName": "FixtureCID"}, charstrings, {})
    top = fb.font["CFF "].cff.topDictIndex[0]
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = cids[-1] + 1
    fd = FontDict()
    fd.Private = top.Private
    fd.FontMatrix = [0.001, 0, 0, 0.001, 0, 0]
    top.FDArray = FDArrayIndex()
    top.FDArray.append(fd)
    top.FDSelect = FDSelect()
    top.FDSelect.format = 3
    top.FDSelect.gidArray = [0] * len(names)
    del top.Private
    return fb.font["CFF "].compile(fb.font)


def mac_unicode_ttf():
    return truetype("FixtureMacUnicode", [
        subtable(1, 0, {0x20: "space", 0x41: "A", 0x42: "B", 0x43: "B", 0x80: "Adieresis"},
                 fmt=0),
        subtable(3, 1, {0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C", 0xC4: "Adieresis"}),
    ])


def symbolic_ttf():
    return truetype("FixtureSymbolic", [
        subtable(3, 0, {0xF020: "space", 0xF041: "A", 0xF042: "B"}),
    ])


def stream(data, entries=""):
    data = zlib.compress(data)
    head = "<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (entries, len(data))
    return head.encode("latin-1") + data + b"\nendstream"


def write_pdf(path, content, objects):
    """objects: bodies of objects 5 and on (str or bytes); 1 catalog, 2
    pages, 3 the page with /F1 = object 5, 4 its content."""
    bodies = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200]"
        b" /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        stream(content.encode("latin-1")),
    ] + [o.encode("latin-1") if isinstance(o, str) else o for o in objects]
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(bodies, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(bodies) + 1, xref)
    Path(path).write_bytes(bytes(out))


def descriptor(name, flags, program_key=None, program_ref=None):
    entry = " /%s %s" % (program_key, program_ref) if program_key else ""
    return ("<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [0 -200 1000 800]"
            " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80%s >>"
            % (name, flags, entry))


def widths(first, last, names_by_code):
    return " ".join(str(ADVANCE.get(names_by_code.get(c, ""), 0))
                    for c in range(first, last + 1))


TEXT = "BT /F1 24 Tf 20 100 Td (%s) Tj ET\n"


def simple_truetype(out, file, encoding, flags, program, text):
    names = {0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C"}
    enc = " /Encoding /%s" % encoding if encoding else ""
    write_pdf(out / file, TEXT % text, [
        "<< /Type /Font /Subtype /TrueType /BaseFont /Fixture%s /FirstChar 32 /LastChar 67"
        " /Widths [%s] /FontDescriptor 6 0 R >>" % (enc, widths(32, 67, names)),
        descriptor("Fixture", flags, "FontFile2", "7 0 R"),
        stream(program, "/Length1 %d" % len(program)),
    ])


def composite(out, file, cmap, descendant, text, extra=()):
    write_pdf(out / file, "BT /F1 24 Tf 20 100 Td <%s> Tj ET\n" % text, [
        "<< /Type /Font /Subtype /Type0 /BaseFont /Fixture /Encoding /%s"
        " /DescendantFonts [6 0 R] >>" % cmap,
        descendant,
        *extra,
    ])


def main():
    if len(sys.argv) != 2:
        print("usage: make_font_fixtures.py OUTDIR", file=sys.stderr)
        return 2
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    mac = mac_unicode_ttf()
    sym = symbolic_ttf()
    cff = cff_program()
    (out / "mac-unicode.ttf").write_bytes(mac)
    (out / "symbolic.ttf").write_bytes(sym)
    (out / "fixture.cff").write_bytes(cff)

    simple_truetype(out, "truetype-macroman.pdf", "MacRomanEncoding", 32, mac, "ABC\\200")
    simple_truetype(out, "truetype-winansi.pdf", "WinAnsiEncoding", 32, mac, "ABC\\304")
    simple_truetype(out, "truetype-symbolic.pdf", None, 4, sym, "AB C")

    write_pdf(out / "type1c.pdf", TEXT % "AB C!", [
        "<< /Type /Font /Subtype /Type1 /BaseFont /FixtureCFF /FirstChar 32 /LastChar 67"
        " /Widths [%s] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding"
        " /Differences [32 /space /exclam 65 /B /A] >> /FontDescriptor 6 0 R >>"
        % widths(32, 67, {0x20: "space", 0x21: "exclam", 0x41: "B", 0x42: "A", 0x43: "C"}),
        descriptor("FixtureCFF", 32, "FontFile3", "7 0 R"),
        stream(cff, "/Subtype /Type1C"),
    ])

    cid2 = ("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Fixture /CIDSystemInfo"
            " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500"
            " /W [1 [250 600 700 650 600]] /FontDescriptor 7 0 R /CIDToGIDMap %s >>")
    composite(out, "type0-cidtype2-h.pdf", "Identity-H", cid2 % "/Identity",
              "0002000300040005", [descriptor("Fixture", 32, "FontFile2", "8 0 R"),
                                   stream(mac, "/Length1 %d" % len(mac))])
    composite(out, "type0-cidtype2-v.pdf", "Identity-V", cid2 % "9 0 R", "000100020003",
              [descriptor("Fixture", 32, "FontFile2", "8 0 R"),
               stream(mac, "/Length1 %d" % len(mac)),
               stream(bytes([0, 0, 0, 4, 0, 2]))])
    cid = cid_keyed_cff()
    (out / "cid-keyed.cff").write_bytes(cid)
    composite(out, "type0-cidtype0.pdf", "Identity-H",
              "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /FixtureCID /CIDSystemInfo"
              " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600"
              " /FontDescriptor 7 0 R >>", "00410042004300210007",
              [descriptor("FixtureCID", 32, "FontFile3", "8 0 R"),
               stream(cid, "/Subtype /CIDFontType0C")])
    composite(out, "type0-cidtype0-plain.pdf", "Identity-H",
              "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /FixtureCFF /CIDSystemInfo"
              " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600"
              " /FontDescriptor 7 0 R >>", "0041004200430021",
              [descriptor("FixtureCFF", 32, "FontFile3", "8 0 R"),
               stream(cff, "/Subtype /CIDFontType0C")])

    for file, base in (("base-helvetica.pdf", "Helvetica"),
                       ("base-unknown.pdf", "NoSuchFontAnywhere"),
                       ("base-traversal.pdf", "..#2F" * 16 +
                        "usr#2Fshare#2Ffonts#2Ftruetype#2Fdejavu#2FDejaVuSans.ttf")):
        write_pdf(out / file, TEXT % "AB", [
            "<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % base,
        ])

    write_pdf(out / "broken-program.pdf",
              "BT /F1 24 Tf 20 100 Td\n" + "(AB) Tj\n" * 50 + "ET\n", [
                  "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 65"
                  " /LastChar 66 /Widths [600 700] /FontDescriptor 6 0 R >>",
                  descriptor("Broken", 32, "FontFile2", "7 0 R"),
                  stream(b"\0\1\0\0 this is no font program " * 4),
              ])
    return 0


if __name__ == "__main__":
    sys.exit(main())
