#!/usr/bin/env python3
"""Writes the raw-PDF preflight fixtures into a folder, and the manifest
(fixtures.json) that says what each fixture declares.

   make_fixtures.py OUTDIR WORKDIR     PDFs written by this script; JPEG and
                                       JPEG 2000 pictures are taken from
                                       WORKDIR, where make.sh put them
   make_fixtures.py --manifest FILE    the manifest only

The manifest holds, per fixture, the facts independent tools report
(pdffonts, pdfimages -list, qpdf --json, gs ink_cov): they are this script's
own design values, never copied from a tool. make.sh writes the files that
pdfwrite and qpdf make; their facts are listed here too.

Ink facts per page: "plates", the process plates that gs's ink_cov finds
inked (spots are rendered through their alternates there), and "spots",
the spot plates that gs's tiffsep separates (none when absent)."""
import json
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache files beside the committed scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdfbuild import Doc, fmt, pdf_string, stream, truetype_metrics  # noqa: E402
import box_fixtures  # noqa: E402
import item_fixtures  # noqa: E402

ICC = "/usr/share/color/icc/ghostscript/"
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
A4 = (0, 0, 595.276, 841.89)
LETTER = (0, 0, 612, 792)
AD = (0, 0, 283.465, 425.197)  # 100 x 150 mm

FIXTURES = []


def fixture(name, declares, made_by="raw", **facts):
    """Registers one fixture's manifest entry; facts: version, pages (list
    of page facts), fonts, images, inks, output_intents, encrypted,
    password, trailer_id."""
    entry = {"name": name, "file": name + ".pdf", "made_by": made_by, "declares": declares}
    entry.update(facts)
    FIXTURES.append(entry)
    return entry


def page_facts(media, rotate=0, trim=None, bleed=None, annots=()):
    return {"media": [round(v, 3) for v in media], "rotate": rotate,
            "trim": None if trim is None else [round(v, 3) for v in trim],
            "bleed": None if bleed is None else [round(v, 3) for v in bleed],
            "annots": list(annots)}


def image_fact(page, width, height, color, bpc, enc="image", ppi=None, kind="image"):
    """One row of pdfimages -list; ppi (x, y) only for placements along the
    axes, where the tool's figure is the true one."""
    row = {"page": page, "type": kind, "width": width, "height": height, "color": color,
           "bpc": bpc, "enc": enc}
    if ppi is not None:
        row["xppi"], row["yppi"] = ppi
    return row


def icc_stream(doc, name, n):
    with open(ICC + name, "rb") as f:
        return doc.add_stream(f.read(), "/N %d" % n)


def pixels(width, height, components, bpc=8, seed=0):
    """A smooth picture: each component a ramp in its own direction."""
    out = bytearray()
    top = (1 << bpc) - 1
    for y in range(height):
        for x in range(width):
            for c in range(components):
                t = ((x if c % 2 == 0 else y) + 7 * c + seed) % max(width, height)
                v = t * top // max(1, max(width, height) - 1)
                out += v.to_bytes(2, "big") if bpc == 16 else bytes([v])
    return bytes(out)


def image(doc, width, height, space, bpc=8, data=None, extra="", encoding="flate",
          components=None):
    if data is None:
        data = pixels(width, height, components, bpc)
    return doc.add_stream(data, "/Type /XObject /Subtype /Image /Width %d /Height %d "
                          "/ColorSpace %s /BitsPerComponent %d %s"
                          % (width, height, space, bpc, extra), encoding)


def bitmap(width, height):
    """A 1-bit checkerboard of 10-pixel squares, rows padded to bytes."""
    out = bytearray()
    for y in range(height):
        row = 0
        bits = 0
        line = bytearray()
        for x in range(width):
            row = (row << 1) | (((x // 10) + (y // 10)) & 1)
            bits += 1
            if bits == 8:
                line.append(row)
                row, bits = 0, 0
        if bits:
            line.append(row << (8 - bits))
        out += line
    return bytes(out)


def placed(matrix, name):
    return "q %s cm /%s Do Q\n" % (" ".join(fmt(v) for v in matrix), name)


def rotation(degrees, size, x, y):
    r = math.radians(degrees)
    return (size * math.cos(r), size * math.sin(r), -size * math.sin(r), size * math.cos(r), x, y)


# --- colours --------------------------------------------------------------

def colours_spaces(out):
    d = Doc()
    gray = icc_stream(d, "default_gray.icc", 1)
    rgb = icc_stream(d, "default_rgb.icc", 3)
    cmyk = icc_stream(d, "default_cmyk.icc", 4)
    spaces = ("/CalRGB [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>] "
              "/Lab [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
              "/IG [/ICCBased %d 0 R] /IR [/ICCBased %d 0 R] /IC [/ICCBased %d 0 R]"
              % (gray, rgb, cmyk))
    content = (
        "1 0 0 rg 50 700 80 80 re f\n"                  # DeviceRGB
        "0.03 0.5 0 0 k 150 700 80 80 re f\n"           # DeviceCMYK, cyan at 3 %
        "0.5 g 250 700 80 80 re f\n"                    # DeviceGray
        "/CalRGB cs 0.2 0.6 0.9 sc 350 700 80 80 re f\n"
        "/Lab cs 60 40 -30 sc 450 700 80 80 re f\n"
        "/IG cs 0.3 sc 50 580 80 80 re f\n"
        "/IR cs 0 0.6 0.2 sc 150 580 80 80 re f\n"
        "/IC cs 0.8 0.1 0 0.2 sc 250 580 80 80 re f\n")
    d.page(content, "/ColorSpace << %s >>" % spaces, A4)

    palette = bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, 128))
    indexed = image(d, 16, 16, "[/Indexed [/ICCBased %d 0 R] 15 <%s>]" % (rgb, palette.hex()),
                    data=bytes((x + y) % 16 for y in range(16) for x in range(16)))
    function = d.add("<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0 1 0.2] /N 1 >>")
    shading = d.add("<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [50 400 300 400] "
                    "/Function %d 0 R /Extend [true true] >>" % function)
    orange = d.add("[/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                   "/C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>]")
    tint = d.add_stream("{ dup 0.5 mul exch 0 }",
                        "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", None)
    devicen = ("[/DeviceN [/Cyan /Orange] /DeviceCMYK %d 0 R << /Subtype /NChannel "
               "/Colorants << /Orange %d 0 R >> /Process << /ColorSpace /DeviceCMYK "
               "/Components [/Cyan /Magenta /Yellow /Black] >> >>]" % (tint, orange))
    content = ("q 320 0 0 320 50 450 cm /Ix Do Q\n"
               "q 50 300 250 200 re W n /Sh sh Q\n"
               "/DN cs 0.7 0.4 scn 350 300 150 150 re f\n")
    d.page(content, "/XObject << /Ix %d 0 R >> /Shading << /Sh %d 0 R >> "
           "/ColorSpace << /DN %s >>" % (indexed, shading, devicen), A4)
    d.write(os.path.join(out, "colours-spaces.pdf"))
    fixture("colours-spaces",
            ["page 1: DeviceRGB, DeviceCMYK (C 3 % M 50 %), DeviceGray, CalRGB, Lab, ICCBased "
             "Gray, RGB and CMYK fills (Ghostscript's default profiles)",
             "page 2: 16x16 Indexed image over ICCBased RGB, axial shading in DeviceCMYK, "
             "NChannel DeviceN [/Cyan /Orange] fill"],
            version="1.7", pages=[page_facts(A4), page_facts(A4)], fonts=[],
            images=[image_fact(2, 16, 16, "index", 8, ppi=(4, 4))],
            inks=[{"page": 1, "plates": "CMYK"},
                  {"page": 2, "plates": "CMYK", "spots": ["Orange"]}])


def colours_spots(out):
    d = Doc()
    same = d.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.9 0 0] /N 1 >>")
    spaces = (
        "/Gold [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 0 0] /C1 [0 0.2 0.8 0.1] /N 1 >>] "
        "/GOLD [/Separation /GOLD /DeviceRGB << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 1 1] /C1 [0.85 0.65 0.13] /N 1 >>] "
        "/All [/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>] "
        "/SA [/Separation /SpotA /DeviceCMYK %d 0 R] "
        "/SB [/Separation /SpotB /DeviceCMYK %d 0 R]" % (same, same))
    d.page("/Gold cs 1 scn 50 700 100 100 re f\n/GOLD cs 0.8 scn 200 700 100 100 re f\n",
           "/ColorSpace << %s >>" % spaces, A4)
    d.page("/All cs 1 scn 50 700 20 20 re f\n/SA cs 1 scn 100 600 100 100 re f\n"
           "/SB cs 0.5 scn 250 600 100 100 re f\n", "/ColorSpace << %s >>" % spaces, A4)
    d.write(os.path.join(out, "colours-spots.pdf"))
    fixture("colours-spots",
            ["page 1: Separation Gold (DeviceCMYK alternate) and Separation GOLD (DeviceRGB "
             "alternate): one name in two cases, different alternates",
             "page 2: Separation All (registration) and SpotA and SpotB sharing one "
             "DeviceCMYK alternate and one tint function",
             "four spot names in all (Gold, GOLD, SpotA, SpotB)"],
            version="1.7", pages=[page_facts(A4), page_facts(A4)], fonts=[], images=[],
            inks=[{"page": 1, "plates": "CMYK", "spots": ["GOLD", "Gold"]},
                  {"page": 2, "plates": "CMYK", "spots": ["SpotA", "SpotB"]}])


def colours_richblack(out):
    d = Doc()
    d.page("0 0 0.4 1 k 50 700 100 100 re f\n"       # C0 M0 Y40 K100
           "0 0 0.4 0.995 k 200 700 100 100 re f\n"  # Y40 under K 99.5 %: rich
           "0.005 0 0 1 k 350 700 100 100 re f\n"    # C 0.5 % K 100 %: C truncates to 0
           "0 0 0.4 0.99 k 50 550 100 100 re f\n"    # Y40 under K 99 %: not rich
           "0 0 0 1 k 200 550 100 100 re f\n", "", A4)
    d.write(os.path.join(out, "colours-richblack.pdf"))
    fixture("colours-richblack",
            ["DeviceCMYK fills C0 M0 Y40 K100, Y40 K99.5, C0.5 K100, Y40 K99, K100"],
            version="1.7", pages=[page_facts(A4)], fonts=[], images=[],
            inks=[{"page": 1, "plates": "CYK"}])


def colours_mono(out):
    d = Doc()
    black = image(d, 20, 20, "/DeviceCMYK",
                  data=bytes(v for i in range(400) for v in (0, 0, 0, (i * 7) % 256)))
    gray = image(d, 20, 20, "/DeviceGray", components=1)
    d.page("BT /F1 24 Tf 0 0 0 1 k 72 760 Td (Black-only CMYK text) Tj ET\n"
           "0.4 g 72 600 200 100 re f\n" + placed((144, 0, 0, 144, 72, 400), "Ik")
           + placed((144, 0, 0, 144, 300, 400), "Ig"),
           "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
           "/XObject << /Ik %d 0 R /Ig %d 0 R >>" % (black, gray), A4)
    d.write(os.path.join(out, "colours-mono.pdf"))
    fixture("colours-mono",
            ["for a mono job: black-only DeviceCMYK text, DeviceGray fill, a black-only "
             "DeviceCMYK image and a DeviceGray image (20x20 at 2 inch)"],
            version="1.7", pages=[page_facts(A4)],
            fonts=[{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}],
            images=[image_fact(1, 20, 20, "cmyk", 8, ppi=(10, 10)),
                    image_fact(1, 20, 20, "gray", 8, ppi=(10, 10))],
            inks=[{"page": 1, "plates": "K"}])


def colours_spot_as_process(out):
    d = Doc()
    cyanish = image(d, 8, 8, "/DeviceCMYK", data=bytes([153, 51, 0, 0] * 64))
    d.page("0.6 0.2 0 0 k 50 700 100 100 re f\n"   # cyan dominant
           "0.2 0.6 0 0 k 200 700 100 100 re f\n"  # magenta dominant
           "0.3 0 0 0 k 350 700 100 100 re f\n"    # a tint of cyan
           + placed((100, 0, 0, 100, 50, 500), "Ic"), "/XObject << /Ic %d 0 R >>" % cyanish, A4)
    d.write(os.path.join(out, "colours-spot-as-process.pdf"))
    fixture("colours-spot-as-process",
            ["for a spot_as_process job with \"Spot from Cyan\": C60 M20, C20 M60, C30 and a "
             "C60 M20 image"],
            version="1.7", pages=[page_facts(A4)], fonts=[],
            images=[image_fact(1, 8, 8, "cmyk", 8, ppi=(6, 6))],
            inks=[{"page": 1, "plates": "CM"}])


# --- fonts ----------------------------------------------------------------

def fonts_mixed(out):
    d = Doc()
    sans_units, sans_advances, sans = truetype_metrics(DEJAVU + "DejaVuSans.ttf")
    _, _, serif = truetype_metrics(DEJAVU + "DejaVuSerif.ttf")
    sans_file = d.add_stream(sans, "/Length1 %d" % len(sans))
    serif_file = d.add_stream(serif, "/Length1 %d" % len(serif))
    descriptor = ("/Type /FontDescriptor /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                  "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80")
    glyphs = list(range(36, 62))  # a run of Latin glyphs of DejaVu Sans
    widths = " ".join(str(sans_advances[g] * 1000 // sans_units) for g in glyphs)
    cid_descriptor = d.add("<< %s /FontName /DejaVuSans /FontFile2 %d 0 R >>"
                           % (descriptor, sans_file))
    cid = d.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                "/FontDescriptor %d 0 R /CIDToGIDMap /Identity /DW 1000 /W [%d [%s]] >>"
                % (cid_descriptor, glyphs[0], widths))
    type0 = d.add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                  "/DescendantFonts [%d 0 R] >>" % cid)
    serif_descriptor = d.add("<< %s /FontName /DejaVuSerif /FontFile2 %d 0 R >>"
                             % (descriptor, serif_file))
    twins = []
    for width in (500, 700):
        twins.append(d.add("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSerif "
                           "/FirstChar 32 /LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding "
                           "/FontDescriptor %d 0 R >>"
                           % (" ".join([str(width)] * 95), serif_descriptor)))
    unembedded_tt = d.add("<< /Type /Font /Subtype /TrueType /BaseFont /TessarinSampleSans "
                          "/FirstChar 32 /LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding "
                          "/FontDescriptor << %s /FontName /TessarinSampleSans >> >>"
                          % (" ".join(["600"] * 95), descriptor))
    glyph = d.add_stream("1000 0 0 0 750 750 d1 0 0 750 750 re f", encoding=None)
    type3 = d.add("<< /Type /Font /Subtype /Type3 /Name /T3Sample /FontBBox [0 0 750 750] "
                  "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /square %d 0 R >> "
                  "/Encoding << /Type /Encoding /Differences [65 /square] >> /FirstChar 65 "
                  "/LastChar 66 /Widths [1000 1000] /Resources << >> >>" % glyph)
    hexglyphs = "".join("%04X" % g for g in glyphs)
    fonts = ("/Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
             "/Encoding /WinAnsiEncoding >> /TT %d 0 R /CID %d 0 R /S1 %d 0 R /S2 %d 0 R "
             "/T3 %d 0 R >>" % (unembedded_tt, type0, twins[0], twins[1], type3))
    d.page("BT /H 18 Tf 72 780 Td (Helvetica, not embedded) Tj ET\n"
           "BT /TT 18 Tf 72 750 Td (A TrueType font, not embedded) Tj ET\n"
           "BT /CID 18 Tf 72 720 Td <%s> Tj ET\n"
           "BT /S1 18 Tf 72 690 Td (Serif with widths of 500) Tj ET\n"
           "BT /S2 18 Tf 72 660 Td (Serif with widths of 700) Tj ET\n"
           "BT /T3 18 Tf 72 630 Td (ABA) Tj ET\n" % hexglyphs, fonts, A4)
    d.write(os.path.join(out, "fonts-mixed.pdf"))
    fixture("fonts-mixed",
            ["Helvetica (Type 1) not embedded",
             "TessarinSampleSans: TrueType, not a standard name, not embedded",
             "DejaVuSans embedded whole (not subset) as a CIDFontType2 under Identity-H",
             "two TrueType fonts both named DejaVuSerif over one embedded program, Widths "
             "all 500 and all 700 (both out of step with the program)",
             "Type 3 font T3Sample: code 66 (B) is shown but has no glyph"],
            version="1.7", pages=[page_facts(A4)],
            fonts=[{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False},
                   {"name": "TessarinSampleSans", "type": "TrueType", "emb": False,
                    "sub": False},
                   {"name": "DejaVuSans", "type": "CID TrueType", "emb": True, "sub": False},
                   {"name": "DejaVuSerif", "type": "TrueType", "emb": True, "sub": False},
                   {"name": "DejaVuSerif", "type": "TrueType", "emb": True, "sub": False},
                   {"name": "[none]", "type": "Type 3", "emb": True, "sub": False}],
            images=[], inks=[{"page": 1, "plates": "K"}])


def fonts_urw_facts():
    fixture("fonts-urw",
            ["made by pdfwrite from PostScript: NimbusSans-Regular and NimbusRoman-Bold of "
             "the URW base 35 set, embedded as subsets"],
            made_by="pdfwrite", version="1.7", pages=[page_facts((0, 0, 595, 842))],
            fonts=[{"name": "NimbusSans-Regular", "type": "Type 1C", "emb": True, "sub": True},
                   {"name": "NimbusRoman-Bold", "type": "Type 1C", "emb": True, "sub": True}],
            images=[], inks=[{"page": 1, "plates": "K"}])


# --- images ---------------------------------------------------------------

def images_resolution(out):
    d = Doc()
    rgb = image(d, 40, 40, "/DeviceRGB", components=3)
    low = d.add_stream("288 0 0 288 0 0 cm /Im Do",
                       "/Type /XObject /Subtype /Form /BBox [0 0 288 288] "
                       "/Resources << /XObject << /Im %d 0 R >> >>" % rgb)
    # The form's own matrix halves what its content draws: 19.2 pt -> 9.6 pt.
    high = d.add_stream("19.2 0 0 19.2 0 0 cm /Im Do",
                        "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Matrix [0.5 0 0 0.5 0 0] "
                        "/Resources << /XObject << /Im %d 0 R >> >>" % rgb)
    ink = bitmap(300, 300)
    one_bit = image(d, 300, 300, "/DeviceGray", 1, data=ink)
    d.page("q 1 0 0 1 72 400 cm /Flow Do Q\nq 1 0 0 1 400 400 cm /Fhigh Do Q\n"
           + placed((14.4, 0, 0, 14.4, 450, 400), "Im")
           + placed((72, 0, 0, 72, 72, 200), "Bit"),
           "/XObject << /Flow %d 0 R /Fhigh %d 0 R /Im %d 0 R /Bit %d 0 R >>"
           % (low, high, rgb, one_bit), A4)
    d.write(os.path.join(out, "images-resolution.pdf"))
    fixture("images-resolution",
            ["one 40x40 DeviceRGB image (Flate) placed three times: in a form at 4 inch "
             "(10 ppi), in a form whose /Matrix halves it to 9.6 pt (300 ppi), directly at "
             "14.4 pt (200 ppi)",
             "a 300x300 1-bit DeviceGray image at 1 inch (300 ppi)"],
            version="1.7", pages=[page_facts(A4)], fonts=[],
            images=[image_fact(1, 40, 40, "rgb", 8, ppi=(10, 10)),
                    image_fact(1, 40, 40, "rgb", 8, ppi=(300, 300)),
                    image_fact(1, 40, 40, "rgb", 8, ppi=(200, 200)),
                    image_fact(1, 300, 300, "gray", 1, ppi=(300, 300))],
            inks=[{"page": 1, "plates": "CMYK"}])


def images_encoding(out, work):
    d = Doc()
    with open(os.path.join(work, "picture.jpg"), "rb") as f:
        jpeg = f.read()
    with open(os.path.join(work, "picture.jp2"), "rb") as f:
        jpx = f.read()
    dct = image(d, 64, 64, "/DeviceRGB", data=jpeg, extra="/Filter /DCTDecode", encoding=None)
    jp2 = image(d, 64, 64, "/DeviceRGB", data=jpx, extra="/Filter /JPXDecode", encoding=None)
    gray16 = image(d, 32, 32, "/DeviceGray", 16, components=1)
    cmyk16 = image(d, 32, 32, "/DeviceCMYK", 16, components=4)
    lab = image(d, 32, 32, "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]",
                components=3)
    alpha = image(d, 32, 32, "/DeviceGray", components=1)
    masked = image(d, 32, 32, "/DeviceRGB", components=3, extra="/SMask %d 0 R" % alpha)
    d.page(placed((64, 0, 0, 64, 50, 700), "Dct") + placed((64, 0, 0, 64, 150, 700), "Jpx")
           + placed((32, 0, 0, 32, 250, 700), "G16") + placed((32, 0, 0, 32, 350, 700), "C16")
           + placed((32, 0, 0, 32, 450, 700), "Lab") + placed((32, 0, 0, 32, 50, 600), "Sm"),
           "/XObject << /Dct %d 0 R /Jpx %d 0 R /G16 %d 0 R /C16 %d 0 R /Lab %d 0 R /Sm %d 0 R >>"
           % (dct, jp2, gray16, cmyk16, lab, masked), A4)
    d.write(os.path.join(out, "images-encoding.pdf"))
    fixture("images-encoding",
            ["64x64 DeviceRGB DCTDecode (cjpeg) and JPXDecode (opj_compress) images",
             "32x32 16-bit DeviceGray and 16-bit DeviceCMYK images",
             "32x32 8-bit Lab image",
             "32x32 DeviceRGB image with a DeviceGray /SMask", "all placed at 72 ppi"],
            version="1.7", pages=[page_facts(A4)], fonts=[],
            images=[image_fact(1, 64, 64, "rgb", 8, "jpeg", (72, 72)),
                    image_fact(1, 64, 64, "rgb", 8, "jpx", (72, 72)),
                    image_fact(1, 32, 32, "gray", 16, ppi=(72, 72)),
                    image_fact(1, 32, 32, "cmyk", 16, ppi=(72, 72)),
                    image_fact(1, 32, 32, "lab", 8, ppi=(72, 72)),
                    image_fact(1, 32, 32, "rgb", 8, ppi=(72, 72)),
                    image_fact(1, 32, 32, "gray", 8, ppi=(72, 72), kind="smask")],
            inks=[{"page": 1, "plates": "CMYK"}])


def images_placement(out):
    d = Doc()
    rgb = image(d, 40, 40, "/DeviceRGB", components=3)
    mask = d.add_stream(bitmap(40, 40), "/Type /XObject /Subtype /Image /Width 40 /Height 40 "
                        "/ImageMask true /BitsPerComponent 1")
    d.page(placed(rotation(-30, 72, 100, 700), "Im")
           + placed(rotation(89.96, 72, 300, 700), "Im")
           + placed((72, 0, 20, 72, 400, 700), "Im")  # skewed
           + placed((144, 0, 0, 72, 50, 500), "Im")   # scaled 2:1
           + "0.1 0.9 0.3 0 k " + placed((72, 0, 0, 72, 300, 500), "Mk"),
           "/XObject << /Im %d 0 R /Mk %d 0 R >>" % (rgb, mask), A4)
    d.write(os.path.join(out, "images-placement.pdf"))
    fixture("images-placement",
            ["one 40x40 DeviceRGB image placed rotated by -30 degrees, rotated by 89.96 "
             "degrees, skewed (cm 72 0 20 72), scaled 2:1 (144 x 72 pt)",
             "a 40x40 stencil mask painted in DeviceCMYK C10 M90 Y30"],
            version="1.7", pages=[page_facts(A4)], fonts=[],
            images=[image_fact(1, 40, 40, "rgb", 8), image_fact(1, 40, 40, "rgb", 8),
                    image_fact(1, 40, 40, "rgb", 8), image_fact(1, 40, 40, "rgb", 8, ppi=(20, 40)),
                    image_fact(1, 40, 40, "-", 1, ppi=(40, 40), kind="stencil")],
            inks=[{"page": 1, "plates": "CMYK"}])


# --- document -------------------------------------------------------------

def doc_features(out):
    d = Doc("1.7")
    d.info = {"Producer": "Sample PDFWriter 4.0", "Creator": ""}
    d.trailer_id = False
    ocg = d.add("<< /Type /OCG /Name (Layer 1) >>")
    script = d.add("<< /S /JavaScript /JS (app.alert\\('fixture'\\);) >>")
    payload = d.add_stream("embedded payload\n", "/Type /EmbeddedFile", None)
    filespec = d.add("<< /Type /Filespec /F (payload.txt) /UF (payload.txt) /EF << /F %d 0 R >> >>"
                     % payload)
    page_ref = d.reserve()
    link = d.add("<< /Type /Annot /Subtype /Link /Rect [72 700 272 730] /Border [0 0 0] "
                 "/A << /S /URI /URI (https://example.invalid/) >> >>")
    widget = d.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 600 272 630] "
                   "/P %d 0 R /DA (/Helv 12 Tf 0 g) >>" % page_ref)
    d.catalog_entries = (
        "/OCProperties << /OCGs [%d 0 R] /D << /Order [%d 0 R] /ON [%d 0 R] >> >> "
        "/Names << /JavaScript << /Names [(fixture) %d 0 R] >> "
        "/EmbeddedFiles << /Names [(payload.txt) %d 0 R] >> >> "
        "/AcroForm << /Fields [%d 0 R] /DA (/Helv 12 Tf 0 g) >> "
        "/ViewerPreferences << /HideToolbar true /DisplayDocTitle true >>"
        % (ocg, ocg, ocg, script, filespec, widget))
    d.info_extra = "/Trapped /True"
    content_ahx = "0 0 0 1 k 72 500 200 50 re f\n"
    d.pages.append(page_ref)
    lzw = d.add_stream("BT /F1 18 Tf 72 760 Td (Content under LZW) Tj ET\n"
                       "/OC /L1 BDC 0 0 0 1 k 300 500 100 50 re f EMC\n", encoding="lzw")
    ahx = d.add_stream(content_ahx, encoding="ahx")
    d.set(page_ref, "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents [%d 0 R %d 0 R] "
          "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
          "/Properties << /L1 %d 0 R >> >> /Annots [%d 0 R %d 0 R] >>"
          % (" ".join(fmt(v) for v in A4), lzw, ahx, ocg, link, widget))
    d.write(os.path.join(out, "doc-features.pdf"))
    fixture("doc-features",
            ["header %PDF-1.7; Info: Producer \"Sample PDFWriter 4.0\", empty "
             "Creator, no Title, no CreationDate or ModDate, /Trapped /True",
             "no trailer /ID", "content streams under LZWDecode and ASCIIHexDecode",
             "optional content (one OCG, used in the content), a document JavaScript, an "
             "embedded file, ViewerPreferences",
             "a Link annotation (URI action) and a Widget annotation (text field in AcroForm)",
             "Helvetica not embedded"],
            version="1.7", pages=[page_facts(A4, annots=["/Link", "/Widget"])],
            fonts=[{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}],
            images=[], trailer_id=False, encrypted=False,
            filters=["/ASCIIHexDecode", "/LZWDecode"],
            info={"Producer": "Sample PDFWriter 4.0", "Creator": "",
                  "Trapped": "/True"},
            inks=[{"page": 1, "plates": "K"}])


def doc_copies_facts():
    pages = [page_facts(A4, annots=["/Link", "/Widget"])]
    helvetica = [{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}]
    fixture("doc-objstm",
            ["doc-features rewritten by qpdf --object-streams=generate --stream-data=preserve: "
             "objects in object streams, a cross-reference stream, the LZW and ASCIIHex "
             "streams kept; qpdf adds a trailer /ID"],
            made_by="qpdf", version="1.7", pages=pages, fonts=helvetica, images=[],
            trailer_id=True, encrypted=False, object_streams=True,
            filters=["/ASCIIHexDecode", "/LZWDecode"],
            info={"Producer": "Sample PDFWriter 4.0", "Creator": "",
                  "Trapped": "/True"})
    fixture("doc-encrypted-open",
            ["colours-richblack encrypted by qpdf with AES-256 (R6), empty user password, "
             "owner password \"owner\""],
            made_by="qpdf", version="1.7", pages=[page_facts(A4)], fonts=[], images=[],
            encrypted=True, encryption_method="AESv3", password="",
            inks=[{"page": 1, "plates": "CYK"}])
    fixture("doc-encrypted-locked",
            ["colours-richblack encrypted by qpdf with AES-256 (R6), user password \"user\", "
             "owner password \"owner\""],
            made_by="qpdf", version="1.7", pages=[page_facts(A4)], fonts=[], images=[],
            encrypted=True, encryption_method="AESv3", password="user",
            inks=[{"page": 1, "plates": "CYK"}])


# --- pages ----------------------------------------------------------------

def text_page(doc, label, media, extra="", colour="0 0 0 1 k"):
    return doc.page("BT %s /F1 24 Tf 72 %s Td (%s) Tj ET\n" % (colour, fmt(media[3] - 100), label),
                    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>",
                    media, extra)


def pages_geometry(out):
    d = Doc()
    text_page(d, "A4 portrait", A4)
    text_page(d, "Letter, rotated by 90", LETTER, "/Rotate 90")
    d.page("", "", A4)
    d.write(os.path.join(out, "pages-geometry.pdf"))
    fixture("pages-geometry",
            ["page 1 A4 with text; page 2 Letter with /Rotate 90 (unequal sizes, a rotated "
             "page); page 3 A4 and blank (empty content stream)"],
            version="1.7",
            pages=[page_facts(A4), page_facts(LETTER, 90), page_facts(A4)],
            fonts=[{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}],
            images=[], inks=[{"page": 1, "plates": "K"}, {"page": 2, "plates": "K"},
                             {"page": 3, "plates": ""}])


def pages_bleed(out):
    d = Doc()
    media = (0, 0, 320, 460)
    trim = (18, 18, 301.465, 443.197)  # 100 x 150 mm
    bleed3 = (9.496, 9.496, 309.969, 451.701)  # 3 mm
    boxes = lambda t, b: "/TrimBox [%s] %s" % (  # noqa: E731
        " ".join(fmt(v) for v in t), "" if b is None else "/BleedBox [%s]" % " ".join(
            fmt(v) for v in b))
    art = "0 0.6 1 0 k %s %s %s %s re f\n"
    d.page(art % (fmt(bleed3[0]), fmt(bleed3[1]), fmt(bleed3[2] - bleed3[0]),
                  fmt(bleed3[3] - bleed3[1])), "", media, boxes(trim, bleed3))
    d.page(art % (18, 18, fmt(trim[2] - 18), fmt(trim[3] - 18)), "", media, boxes(trim, None))
    uneven = (9.496, 18, 309.969, 443.197)  # bleed left and right only
    d.page(art % (fmt(uneven[0]), 18, fmt(uneven[2] - uneven[0]), fmt(trim[3] - 18)), "",
           media, boxes(trim, uneven))
    d.write(os.path.join(out, "pages-bleed.pdf"))
    fixture("pages-bleed",
            ["three 100 x 150 mm trim boxes on 320 x 460 pt media, art in M60 Y100 up to the "
             "bleed: page 1 bleed 3 mm all round; page 2 no BleedBox, art to the trim; "
             "page 3 bleed 3 mm left and right only"],
            version="1.7",
            pages=[page_facts(media, trim=trim, bleed=bleed3), page_facts(media, trim=trim),
                   page_facts(media, trim=trim, bleed=uneven)],
            fonts=[], images=[], inks=[{"page": i, "plates": "MY"} for i in (1, 2, 3)])


def pages_transparency(out):
    d = Doc()
    d.page("0 0 1 0 k 72 600 200 200 re f\n/GS gs 0 0.8 0 0 k 172 500 200 200 re f\n",
           "/ExtGState << /GS << /ca 0.5 /BM /Multiply >> >>", A4,
           "/Group << /Type /Group /S /Transparency /CS /DeviceRGB /I false /K false >>")
    d.write(os.path.join(out, "pages-transparency.pdf"))
    fixture("pages-transparency",
            ["a page transparency group with /CS /DeviceRGB; a 50 % Multiply fill of M80 over "
             "Y100 (blended in RGB, so the render puts some cyan on the page too)"],
            version="1.7", pages=[page_facts(A4)], fonts=[], images=[],
            inks=[{"page": 1, "plates": "CMY"}])


def pdfx(out, name, profile, version, conformance, declares):
    d = Doc("1.3")
    if profile:
        icc = icc_stream(d, profile, 4)
        dest = "/DestOutputProfile %d 0 R" % icc
    else:
        dest = ""
    d.catalog_entries = ("/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                         "/OutputConditionIdentifier (Custom) /Info (%s) %s >>]"
                         % (profile or "no profile", dest))
    d.info["GTS_PDFXVersion"] = version
    if conformance:
        d.info["GTS_PDFXConformance"] = conformance
    d.info_extra = "/Trapped /False"
    trim = (9, 9, 292.465, 434.197)
    text_page(d, "PDF/X", (0, 0, 301.465, 443.197),
              "/TrimBox [%s] /BleedBox [0 0 301.465 443.197]" % " ".join(fmt(v) for v in trim))
    d.write(os.path.join(out, name + ".pdf"))
    fixture(name, declares, version="1.3",
            pages=[page_facts((0, 0, 301.465, 443.197), trim=trim,
                              bleed=(0, 0, 301.465, 443.197))],
            fonts=[{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}],
            images=[],
            output_intents=[{"subtype": "/GTS_PDFX",
                             "profile_components": 4 if profile else None}],
            info={"GTS_PDFXVersion": version, "GTS_PDFXConformance": conformance,
                  "Trapped": "/False"},
            inks=[{"page": 1, "plates": "K"}])


def pdfx_all(out):
    pdfx(out, "pdfx-default-cmyk", "default_cmyk.icc", "PDF/X-1:2001", "PDF/X-1a:2001",
         ["PDF 1.3, GTS_PDFX output intent with Ghostscript's default_cmyk.icc (the job's "
          "process profile in the tests), GTS_PDFXVersion PDF/X-1:2001 with "
          "GTS_PDFXConformance PDF/X-1a:2001, /Trapped /False, TrimBox and BleedBox"])
    pdfx(out, "pdfx-ps-cmyk", "ps_cmyk.icc", "PDF/X-1a:2001", None,
         ["PDF 1.3, GTS_PDFX output intent with Ghostscript's ps_cmyk.icc (not the job's "
          "profile), GTS_PDFXVersion PDF/X-1a:2001 without conformance key"])
    pdfx(out, "pdfx-no-profile", None, "PDF/X-1:2001", "PDF/X-1a:2001",
         ["PDF 1.3, GTS_PDFX output intent without DestOutputProfile"])


# --- white text -----------------------------------------------------------

def white_text(out, name, overprint):
    d = Doc()
    picture = image(d, 40, 40, "/DeviceGray", components=1)
    gs = "/GS gs " if overprint else ""
    d.page(placed((288, 0, 0, 144, 72, 600), "Im")
           + "BT %s1 g /F1 36 Tf 90 660 Td (White text) Tj ET\n" % gs,
           "/XObject << /Im %d 0 R >> /ExtGState << /GS << /OP true /op true /OPM 1 >> >> "
           "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>" % picture, A4)
    d.write(os.path.join(out, name + ".pdf"))
    fixture(name,
            ["alone on the page: a DeviceGray image (40x40 over 288 x 144 pt) and white "
             "text (1 g) over it" + (", the text with fill overprint on" if overprint else "")],
            version="1.7", pages=[page_facts(A4)],
            fonts=[{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}],
            images=[image_fact(1, 40, 40, "gray", 8, ppi=(10, 20))],
            inks=[{"page": 1, "plates": "K"}])


def float_ad(out):
    d = Doc()
    text_page(d, "Ad 100 x 150 mm", AD, "/TrimBox [%s]" % " ".join(fmt(v) for v in AD))
    d.write(os.path.join(out, "float-ad.pdf"))
    fixture("float-ad",
            ["one 100 x 150 mm page (283.465 x 425.197 pt), TrimBox equal to the MediaBox; "
             "the tickets book it 20 pt larger, or with bleed"],
            version="1.7", pages=[page_facts(AD, trim=AD)],
            fonts=[{"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}],
            images=[], inks=[{"page": 1, "plates": "K"}])


def all_fixtures(out, work):
    colours_spaces(out)
    colours_spots(out)
    colours_richblack(out)
    colours_mono(out)
    colours_spot_as_process(out)
    fonts_mixed(out)
    fonts_urw_facts()
    images_resolution(out)
    images_encoding(out, work)
    images_placement(out)
    doc_features(out)
    doc_copies_facts()
    pages_geometry(out)
    pages_bleed(out)
    pages_transparency(out)
    pdfx_all(out)
    white_text(out, "whitetext-over-image", False)
    white_text(out, "whitetext-overprint", True)
    float_ad(out)
    item_fixtures.write_all(out, sys.modules[__name__])
    box_fixtures.write_all(out, fixture, page_facts)


def write_manifest(path):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"fixtures": FIXTURES}, f, indent=1, sort_keys=True)
        f.write("\n")


def main(argv):
    if len(argv) == 3 and argv[1] == "--manifest":
        scratch = os.path.join(os.path.dirname(os.path.abspath(argv[2])), ".manifest-scratch")
        os.makedirs(scratch, exist_ok=True)
        try:
            for name in ("picture.jpg", "picture.jp2"):
                open(os.path.join(scratch, name), "wb").close()
            all_fixtures(scratch, scratch)
        finally:
            for name in os.listdir(scratch):
                os.remove(os.path.join(scratch, name))
            os.rmdir(scratch)
        write_manifest(argv[2])
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    all_fixtures(argv[1], argv[2])
    write_manifest(os.path.join(argv[1], "fixtures.json"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
