#!/usr/bin/env python3
"""Fixtures of the content, XObject, graphics-state, page-box and
output-intent fixes, written in raw PDF syntax.

write(outdir) writes every file and answers their names."""
import os
import sys
import zlib
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pdf import pdf as build, write_all  # noqa: E402

PROFILE_DIR = "/usr/share/color/icc/ghostscript"


def stream(dictionary, data, compress=False):
    if isinstance(data, str):
        data = data.encode("latin-1")
    if compress:
        data = zlib.compress(data)
        dictionary = dictionary + b" /Filter /FlateDecode"
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"




def one_page(resources, content, media=b"[0 0 200 100]", catalog_extra=b"", extra=(),
             page_extra=b""):
    """Objects 1 catalog, 2 pages, 3 page, 4 content, then extra from 5."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R" + catalog_extra + b" >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox " + media + b" /Resources " + resources +
        b" /Contents 4 0 R" + page_extra + b" >>",
        stream(b"", content),
    ] + list(extra)


def xobjects():
    """PostScript, OPI, Ref, Alternates and Intent on XObjects; "ri" in the
    page and in a form; a DeviceCMYK image and a DeviceCMYK fill without an
    output intent."""
    content = (b"q /Perceptual ri 1 0 0 rg 0 0 100 100 re f /PS1 Do Q\n"
               b"q 50 0 0 50 100 0 cm /Im1 Do Q\nq /Fm1 Do Q\n0 0 0 1 k 0 90 10 10 re f\n")
    return build(one_page(
        b"<< /XObject << /PS1 5 0 R /Im1 6 0 R /Fm1 7 0 R >> >>", content, extra=[
            stream(b"/Type /XObject /Subtype /PS", b"%!PS\n0 setgray\n"),                        # 5
            stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceCMYK"
                   b" /BitsPerComponent 8 /OPI << /1.3 8 0 R >> /Intent /Saturation"
                   b" /Alternates [<< /Image 9 0 R /DefaultForPrinting true >>]",
                   bytes([0, 255, 0, 0] * 4)),                                                   # 6
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 100]"
                   b" /Ref << /F (placed.pdf) /Page 0 >> /OPI << /2.0 10 0 R >>"
                   b" /Resources << /XObject << /PS2 5 0 R >> >>",
                   b"0 0 1 rg /RelativeColorimetric ri 150 50 50 50 re f /PS2 Do\n"),            # 7
            b"<< /Type /OPI /Version 1.3 /F (hi.tif) /Size [2 2] /CropRect [0 0 2 2]"
            b" /Position [0 0 0 2 2 2 2 0] >>",                                                  # 8
            stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray"
                   b" /BitsPerComponent 8", b"\x80"),                                            # 9
            b"<< /Type /OPI /Version 2.0 /F (hi.tif) >>",                                        # 10
        ]))


def extgstates():
    """ExtGStates with RI, TR, a halftone screen, HTP, UCR, BG and OP/OPM,
    one named inside a form, one that no content names and one that paints
    with overprint under mode 1."""
    content = b"/G1 gs 0 0 10 10 re f /G2 gs 10 0 10 10 re f q /Fm Do Q /G4 gs 30 0 10 10 re f\n"
    return build(one_page(
        b"<< /ExtGState << /G1 5 0 R /G2 6 0 R /G4 11 0 R /Unused 8 0 R >>"
        b" /XObject << /Fm 9 0 R >> >>",
        content, extra=[
            b"<< /Type /ExtGState /OP true /RI /Perceptual /TR /Identity /TR2 /Default"
            b" /HT << /Type /Halftone /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>"
            b" /HTP [0 0] /UCR 10 0 R /UCR2 /Default /BG 10 0 R /BG2 /Default >>",  # 5
            b"<< /Type /ExtGState /OP false >>",                                                 # 6
            b"<< /Type /ExtGState /OP false /OPM 1 /RI /Saturation >>",                          # 7
            b"<< /Type /ExtGState /RI /Perceptual /OP true >>",                                  # 8
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 100]"
                   b" /Resources << /ExtGState << /G3 7 0 R >> >>", b"/G3 gs 20 0 10 10 re f\n"),  # 9
            b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",                         # 10
            b"<< /Type /ExtGState /OP true /OPM 1 >>",                                           # 11
        ]))


LAYER_CONTENT = (
    b"/OC /L1 BDC q 1 0 0 rg 0 0 20 20 re f Q EMC\n"
    b"/OC /L2 BDC q 0 1 0 rg 20 0 20 20 re f Q EMC\n"
    b"/OC /L3 BDC q 0 0 1 rg 40 0 20 20 re f Q EMC\n"
    b"/OC /M1 BDC q 1 1 0 rg 60 0 20 20 re f Q EMC\n"
    b"/OC /M2 BDC q 0 1 1 rg 80 0 20 20 re f Q EMC\n"
    b"/OC /M3 BDC q 1 0 1 rg 100 0 20 20 re f Q EMC\n"
    b"/OC /M4 BDC q 0.5 g 120 0 20 20 re f Q EMC\n"
    b"/OC /L2 BDC /OC /L1 BDC q 1 0 0 rg 140 0 20 20 re f Q EMC EMC\n"
    b"/Span << /ActualText (x) >> BDC EMC\n"
    # Hidden, but what it sets outlives it: the colour, the line width and
    # the font.
    b"/OC /L1 BDC 0 0 1 rg 3 w 0 30 20 20 re f 0 30 m 20 50 l S"
    b" BT /F1 12 Tf 0 60 Td (Hidden) Tj ET q /IH Do Q 0 0 200 60 re W n EMC\n"
    b"160 30 20 20 re f 160 30 m 180 50 l S\n"
    b"BT 100 80 Td (Shown) Tj ET\n"
    b"q 20 0 0 20 0 30 cm /FH Do Q\n"
    b"q 20 0 0 20 40 30 cm /FV Do Q\n"
    b"q 20 0 0 20 80 30 cm /IH Do Q\n")


def layers(base_state=b"/ON", on=b"[6 0 R]", off=b"[5 0 R]"):
    """Groups 5 L1, 6 L2, 7 L3; memberships 8 M1 (AnyOn L1), 9 M2 (AnyOn
    L1 L2), 10 M3 (VE Not L1), 11 M4 (AllOff L2); forms 12 FH (OC L1), 13 FV
    (OC L2); image 14 IH (OC M1); annotations 16 (OC L1) and 17 (OC L2)."""
    properties = b"<< /L1 5 0 R /L2 6 0 R /L3 7 0 R /M1 8 0 R /M2 9 0 R /M3 10 0 R /M4 11 0 R >>"
    resources = (b"<< /Properties " + properties +
                 b" /XObject << /FH 12 0 R /FV 13 0 R /IH 14 0 R >>"
                 b" /Font << /F1 15 0 R >> >>")
    catalog = (b" /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << /BaseState " + base_state +
               b" /ON " + on + b" /OFF " + off + b" /Order [5 0 R 6 0 R 7 0 R] >> >>")
    form = b"/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OC "
    return build(one_page(resources, LAYER_CONTENT, catalog_extra=catalog,
                          page_extra=b" /Annots [16 0 R 17 0 R]", extra=[
        b"<< /Type /OCG /Name (L1) >>",                                                  # 5
        b"<< /Type /OCG /Name (L2) >>",                                                  # 6
        b"<< /Type /OCG /Name (L3) >>",                                                  # 7
        b"<< /Type /OCMD /OCGs [5 0 R] >>",                                              # 8
        b"<< /Type /OCMD /OCGs [5 0 R 6 0 R] >>",                                        # 9
        b"<< /Type /OCMD /VE [/Not 5 0 R] >>",                                           # 10
        b"<< /Type /OCMD /OCGs [6 0 R] /P /AllOff >>",                                   # 11
        stream(form + b"5 0 R", b"1 0 0 rg 0 0 1 1 re f\n"),                             # 12
        stream(form + b"6 0 R", b"0 1 0 rg 0 0 1 1 re f\n"),                             # 13
        stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB"
               b" /BitsPerComponent 8 /OC 8 0 R", b"\xff\x00\x00"),                      # 14
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",                       # 15
        b"<< /Type /Annot /Subtype /Square /Rect [180 80 200 100] /F 4 /OC 5 0 R"
        b" /AP << /N 18 0 R >> >>",                                                      # 16
        b"<< /Type /Annot /Subtype /Square /Rect [180 60 200 80] /F 4 /OC 6 0 R"
        b" /AP << /N 18 0 R >> >>",                                                      # 17
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]",
               b"1 0 0 rg 0 0 20 20 re f\n"),                                           # 18
    ]))


def spread():
    """One page under an intermediate node with a trim box: red left half
    with a mark, blue right half with another; direct resources holding a reference; a text
    annotation with its popup."""
    content = (b"/G gs 1 0 0 rg 0 0 100 100 re f 0 0 1 rg 100 0 100 100 re f\n"
               b"0 g 20 20 10 60 re f 150 40 40 10 re f\n")
    return build([
        b"<< /Type /Catalog /Pages 2 0 R >>",                                            # 1
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                    # 2
        b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Rotate 0 >>",            # 3
        b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 100] /TrimBox [0 0 200 100]"
        b" /Resources << /ExtGState << /G 8 0 R >> >> /Contents 5 0 R"
        b" /Annots [6 0 R 7 0 R] >>",                                                    # 4
        stream(b"", content),                                                            # 5
        b"<< /Type /Annot /Subtype /Text /Rect [150 60 170 80] /P 4 0 R /Popup 7 0 R"
        b" /Contents (note) >>",                                                         # 6
        b"<< /Type /Annot /Subtype /Popup /Rect [150 0 200 40] /P 4 0 R /Parent 6 0 R >>",  # 7
        b"<< /Type /ExtGState /CA 1 >>",                                                 # 8
    ])


def boxes():
    """Trim and bleed boxes a hair off the media box."""
    return build([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /TrimBox [0.005 0 300 300]"
        b" /BleedBox [0 0 300.01 300] /Contents 4 0 R /Resources << >> >>",
        stream(b"", b"0 g 10 10 100 100 re f\n"),
    ])


def intents(with_profile):
    """A GTS_PDFX output intent, with or without its profile."""
    intent = b"<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Custom)"
    extra = []
    if with_profile:
        with open(os.path.join(PROFILE_DIR, "default_gray.icc"), "rb") as f:
            profile = f.read()
        intent += b" /DestOutputProfile 5 0 R"
        extra.append(stream(b"/N 1", profile, compress=True))
    intent += b" >>"
    return build(one_page(b"<< >>", b"0.5 g 0 0 50 50 re f\n",
                          catalog_extra=b" /OutputIntents [" + intent + b"]", extra=extra))


def cycles():
    """Form A paints itself and B; B paints A. Both name the ExtGState G and
    use "ri"; one of B's XObject entries is no dictionary."""
    return build(one_page(
        b"<< /XObject << /A 5 0 R >> >>", b"q /A Do Q\n", extra=[
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 100]"
                   b" /Resources << /XObject << /A 5 0 R /B 6 0 R >> /ExtGState << /G 7 0 R >> >>",
                   b"/G gs /Perceptual ri q /A Do Q q /B Do Q 0 0 10 10 re f\n"),               # 5
            stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 100]"
                   b" /Resources << /XObject << /A 5 0 R /Bad 8 0 R >> /ExtGState << /G 7 0 R >> >>",
                   b"/G gs /Saturation ri q /A Do Q 10 0 10 10 re f\n"),                        # 6
            b"<< /Type /ExtGState /RI /Perceptual /OP true >>",                                  # 7
            b"42",                                                                               # 8
        ]))


# Membership policies and expressions over L1 (OFF) and L2 (ON): the
# rectangle of membership i lies at x = 20 i.
MEMBERSHIPS = [
    (b"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>", True),
    (b"<< /Type /OCMD /OCGs 5 0 R /P /AllOn >>", True),
    (b"<< /Type /OCMD /OCGs [5 0 R] >>", True),
    (b"<< /Type /OCMD /OCGs [6 0 R] /P /AllOff >>", True),
    (b"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOff >>", False),
    (b"<< /Type /OCMD /VE [/Not 5 0 R] >>", False),
    (b"<< /Type /OCMD /VE [/And 5 0 R 6 0 R] >>", True),
    (b"<< /Type /OCMD /VE [/Or 5 0 R [/Not 6 0 R]] >>", True),
    (b"<< /Type /OCMD /VE [/Or 5 0 R 6 0 R] /OCGs [5 0 R] >>", False),
    (b"<< /Type /OCMD /OCGs [null] /P /AllOn >>", False),
]


def memberships():
    content = b"".join(b"/OC /M%d BDC 0 g %d 0 20 20 re f EMC\n" % (i, i * 20)
                       for i in range(len(MEMBERSHIPS)))
    properties = b"<< " + b"".join(b"/M%d %d 0 R " % (i, 7 + i)
                                   for i in range(len(MEMBERSHIPS))) + b">>"
    catalog = (b" /OCProperties << /OCGs [5 0 R 6 0 R] /D << /ON [6 0 R] /OFF [5 0 R] >> >>")
    return build(one_page(b"<< /Properties " + properties + b" >>", content,
                          catalog_extra=catalog, media=b"[0 0 200 20]",
                          extra=[b"<< /Type /OCG /Name (L1) >>", b"<< /Type /OCG /Name (L2) >>"] +
                          [m for m, _ in MEMBERSHIPS]))


FIXTURES = {
    "layer_memberships.pdf": memberships,
    "xobjects.pdf": xobjects,
    "extgstates.pdf": extgstates,
    "layers.pdf": layers,
    "layers_baseoff.pdf": lambda: layers(base_state=b"/OFF", on=b"[6 0 R]", off=b"[]"),
    "spread.pdf": spread,
    "boxes.pdf": boxes,
    "intent_profile.pdf": lambda: intents(True),
    "intent_noprofile.pdf": lambda: intents(False),
    "form_cycles.pdf": cycles,
}


def write(outdir):
    return write_all(outdir, FIXTURES)


if __name__ == "__main__":
    print("\n".join(write(sys.argv[1] if len(sys.argv) > 1 else ".")))
