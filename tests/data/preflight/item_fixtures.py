"""The page-item and ink-weight fixtures: lines, text runs, images per page,
objects off the page, and pages whose ink coverage the render measures.
make_fixtures.py calls write_all(out, itself) from its all_fixtures; every
fixture declares its content through that module's fixture(), so that it
lands in the one manifest.

Geometry of the ink fixtures (what the tests compute their expectations
from): the render draws two pixels per point and averages over a window of
trunc(2 x 40.0879434) = 80 pixels, made odd: 81 x 81 pixels. A patch of
solid C M Y K 100 % larger than the window reads 400 %; a 20 x 20 pt patch
(40 x 40 pixels, aligned to whole pixels) reads 40 x 40 / (81 x 81) of 400 %.
"""
import os

from pdfbuild import Doc, fmt

# make_fixtures, as it runs (see write_all).
mf = None

HELVETICA = "/Type /Font /Subtype /Type1 /BaseFont /Helvetica"

# ink-tac: the trim box 100 pt inside the A4 media box, the bleed box 3 mm
# (8.504 pt) around it, on every page (one page group).
INK_TRIM = (100, 100, 495.276, 741.89)
INK_BLEED = (91.496, 91.496, 503.78, 750.394)
BLEED_ZONE_K20 = "0 0 0 0.2 k %s re %s re f*\n" % (
    " ".join(fmt(v) for v in (INK_BLEED[0], INK_BLEED[1], INK_BLEED[2] - INK_BLEED[0],
                              INK_BLEED[3] - INK_BLEED[1])),
    " ".join(fmt(v) for v in (INK_TRIM[0], INK_TRIM[1], INK_TRIM[2] - INK_TRIM[0],
                              INK_TRIM[3] - INK_TRIM[1])))


def box(name, rect):
    return "/%s [%s]" % (name, " ".join(fmt(v) for v in rect))


def ink_tac(out):
    d = Doc()
    boxes = box("TrimBox", INK_TRIM) + " " + box("BleedBox", INK_BLEED)
    d.page(BLEED_ZONE_K20 + "1 1 1 1 k 200 400 100 100 re f\n", "", mf.A4, boxes)
    d.page("1 1 1 1 k 200 400 20 20 re f\n", "", mf.A4, boxes)
    d.page("0.85 0.85 0.85 0.85 k 5 5 80 80 re f\n", "", mf.A4, boxes)
    d.write(os.path.join(out, "ink-tac.pdf"))
    pages = [mf.page_facts(mf.A4, trim=INK_TRIM, bleed=INK_BLEED) for _ in range(3)]
    mf.fixture("ink-tac",
               ["A4, TrimBox 100 pt inside the media box and BleedBox 3 mm around it on every "
                "page",
                "page 1: a 100 x 100 pt patch of C M Y K 100 % (400 %) in the trim area, the "
                "bleed zone filled with K 20 % (even-odd between bleed and trim box)",
                "page 2: a 20 x 20 pt patch of C M Y K 100 % at (200, 400) in the trim area, "
                "nothing in the bleed zone",
                "page 3: an 80 x 80 pt patch of C M Y K 85 % (340 %) at (5, 5), wholly outside "
                "the bleed box, nothing in the bleed zone"],
               version="1.7", pages=pages, fonts=[], images=[],
               inks=[{"page": 1, "plates": "CMYK"}, {"page": 2, "plates": "CMYK"},
                     {"page": 3, "plates": "CMYK"}])


def ink_trim_is_bleed(out):
    d = Doc()
    d.page("0 0 0 1 k 200 400 100 100 re f\n", "", mf.A4,
           box("TrimBox", INK_TRIM) + " " + box("BleedBox", INK_TRIM))
    d.write(os.path.join(out, "ink-trim-is-bleed.pdf"))
    mf.fixture("ink-trim-is-bleed",
               ["A4 with TrimBox equal to BleedBox (100 pt inside the media box): no bleed zone",
                "a 100 x 100 pt K 100 % patch in the trim area"],
               version="1.7", pages=[mf.page_facts(mf.A4, trim=INK_TRIM, bleed=INK_TRIM)], fonts=[],
               images=[], inks=[{"page": 1, "plates": "K"}])


def ink_black_and_spot(out):
    d = Doc()
    tint = d.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.3 1 0] /N 1 >>")
    d.page("/Gold cs 1 scn 50 150 150 150 re f\n"
           "/GS gs 0 0 0 1 k 50 150 150 150 re f\n",
           "/ColorSpace << /Gold [/Separation /Gold /DeviceCMYK %d 0 R] >> "
           "/ExtGState << /GS << /OP true /op true /OPM 1 >> >>" % tint, mf.AD,
           box("TrimBox", mf.AD))
    d.write(os.path.join(out, "ink-black-and-spot.pdf"))
    mf.fixture("ink-black-and-spot",
               ["100 x 150 mm page, TrimBox equal to the MediaBox; Gold has the DeviceCMYK "
                "alternate M 30 % Y 100 %",
                "a 150 x 150 pt patch of the spot Gold at 100 %, overprinted by K 100 % "
                "(overprint on, mode 1): two plates at 100 % in one area"],
               version="1.7", pages=[mf.page_facts(mf.AD, trim=mf.AD)], fonts=[], images=[],
               inks=[{"page": 1, "plates": "MYK", "spots": ["Gold"]}])


def items_lines(out):
    d = Doc()
    long_path = "1 w 1 0 0 0 K 50 300 m " + " ".join(
        "%d %d l" % (50 + 3 * i, 300 + (20 if i % 2 else 0)) for i in range(1, 160)) + " S\n"
    d.page("0.2 w 1 0 0 0 K 50 650 m 300 650 l S\n"     # solid C100, 0.2 pt rule
           "0.25 w 0.5 0 0 0 K 200 700 100 100 re S\n"  # screened C50, 0.25 pt
           "0.1 w 0 0 1 0 k 0 0 1 0 K 350 700 100 100 re B\n"  # one colour for both
           "q 20 i 0 1 0 0 k 50 500 100 100 re f Q\n"   # flatness 20
           "0.6 0 0 1 k 200 500 100 100 re f\n"          # rich black C60 K100
           + long_path, "", mf.A4)
    d.write(os.path.join(out, "items-lines.pdf"))
    mf.fixture("items-lines",
               ["a 0.2 pt horizontal rule in DeviceCMYK C 100 % (solid) across the page "
                "(stroke only)",
                "a stroke-only 100 x 100 pt rectangle, 0.25 pt in C 50 % (screened)",
                "a filled and stroked 100 x 100 pt rectangle, Y 100 % for both, 0.1 pt line",
                "a M 100 % fill drawn with flatness 20",
                "a DeviceCMYK fill C 60 % K 100 % (rich black)",
                "a 1 pt C 100 % stroke through 160 points (one moveto, 159 lineto)"],
               version="1.7", pages=[mf.page_facts(mf.A4)], fonts=[], images=[],
               inks=[{"page": 1, "plates": "CMYK"}])


def items_text(out):
    d = Doc()
    fonts = ("/Font << /F1 << %s >> /Co << /Type /Font /Subtype /Type1 /BaseFont /Courier >> "
             "/CB << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >> >>" % HELVETICA)
    states = ("/ExtGState << /OP1 << /OP true /op true /OPM 1 >> "
              "/OP0 << /OP true /op true /OPM 0 >> >>")
    # Render mode and horizontal scaling belong to the graphics state and
    # outlive ET: each run that sets one is held in q ... Q.
    d.page("q BT 1 0 0 0 k 1 0 0 0 K 1 Tr /F1 24 Tf 50 780 Td (Stroked) Tj ET Q\n"
           "BT 0 1 0 0 k /F1 4 Tf 50 750 Td (Four point magenta) Tj ET\n"
           "q BT 1 0 0 0 k 80 Tz /F1 24 Tf 50 710 Td (Eighty percent wide) Tj ET Q\n"
           "BT 0.6 0 0 1 k /F1 24 Tf 50 670 Td (Rich black) Tj ET\n"
           "BT 1 0 0 0 k /Co 24 Tf 50 630 Td (Courier) Tj /CB 24 Tf 0 -30 Td (Courier-Bold) Tj ET\n"
           "q /OP1 gs BT 1 0 0 0 k /F1 24 Tf 50 540 Td (Overprint mode 1) Tj ET Q\n"
           "0 1 0 0 k 40 400 300 60 re f\n"
           "q /OP0 gs BT 0 0 0 0 k /F1 24 Tf 50 420 Td (White overprint) Tj ET Q\n",
           fonts + " " + states, mf.A4)
    d.write(os.path.join(out, "items-text.pdf"))
    helvetica = {"name": "Helvetica", "type": "Type 1", "emb": False, "sub": False}
    mf.fixture("items-text",
               ["24 pt Helvetica in C 100 % with render mode 1 (stroked)",
                "4 pt Helvetica in M 100 % (solid, one plate), not overprinting",
                "24 pt Helvetica in C 100 % with horizontal scaling 80 %",
                "24 pt Helvetica in C 60 % K 100 % (rich black)",
                "24 pt C 100 % text in Courier and in Courier-Bold (neither embedded)",
                "24 pt C 100 % text with overprint on and overprint mode 1",
                "24 pt white (DeviceCMYK 0 0 0 0) text with overprint on, mode 0, over a "
                "M 100 % fill"],
               version="1.7", pages=[mf.page_facts(mf.A4)],
               fonts=[helvetica,
                      {"name": "Courier", "type": "Type 1", "emb": False, "sub": False},
                      {"name": "Courier-Bold", "type": "Type 1", "emb": False, "sub": False}],
               images=[], inks=[{"page": 1, "plates": "CMK"}])


def items_pages(out):
    d = Doc()
    # Three pictures of their own (one picture placed three times is one
    # image item with three placements).
    pictures = [mf.image(d, 8, 8, "/DeviceCMYK", data=bytes([0, 0, 0, 64 * (i + 1)] * 64))
                for i in range(3)]
    xobjects = "/XObject << %s >>" % " ".join(
        "/Im%d %d 0 R" % (i, p) for i, p in enumerate(pictures))
    d.page(mf.placed((72, 0, 0, 72, 50, 700), "Im0") + mf.placed((72, 0, 0, 72, 150, 700), "Im1")
           + mf.placed((72, 0, 0, 72, 250, 700), "Im2")
           + "0 0 0 0.5 k 545.276 400 100 50 re f\n", xobjects, mf.A4)
    d.page(mf.placed((72, 0, 0, 72, 50, 700), "Im0") + "0 0 0 0.5 k 200 -20 100 50 re f\n",
           xobjects, mf.A4)
    d.write(os.path.join(out, "items-pages.pdf"))
    mf.fixture("items-pages",
               ["three 8 x 8 DeviceCMYK images (K 25 %, 50 %, 75 %) placed at 1 inch on page 1; "
                "the first of them placed once on page 2",
                "a K 50 % fill reaching 50 pt past the right edge of the media box on page 1, "
                "and one reaching 20 pt below its bottom edge on page 2"],
               version="1.7", pages=[mf.page_facts(mf.A4), mf.page_facts(mf.A4)], fonts=[],
               images=[image_fact_k(1)] * 3 + [image_fact_k(2)],
               inks=[{"page": 1, "plates": "K"}, {"page": 2, "plates": "K"}])


def image_fact_k(page):
    return mf.image_fact(page, 8, 8, "cmyk", 8, ppi=(8, 8))


def write_all(out, make_fixtures):
    global mf
    mf = make_fixtures
    ink_tac(out)
    ink_trim_is_bleed(out)
    ink_black_and_spot(out)
    items_lines(out)
    items_text(out)
    items_pages(out)
