#!/usr/bin/env python3
"""The page-box, spot-name, type-area, printer-mark and standard fixtures of
the preflight tests, and the settings they are checked with.

make_fixtures.py calls write_all from its all_fixtures: the PDFs are written
there and declared through its fixture(...), and a damaged copy of
Ghostscript's CMYK profile is cut beside them (profile-cut.icc).
make_profiles.py writes CHECKS_2 into checks-2.mvs, the TICKETS under
tickets/ and the STANDARDS under standards/.

Standard library only; the output is deterministic."""
import os
import struct

from pdfbuild import Doc, fmt

# 100 x 150 mm, the ad size of the tickets.
AD_W, AD_H = 283.465, 425.197
BLEED_3MM = 8.504
BLEED_2MM = 5.669
INDENT_5MM = 14.173

# --- committed data ---------------------------------------------------------

# Every key of the page-box, profile, spot-name, type-area and standards
# families, at warn (the box keys that are off by default too, so that every
# page group has findings to name its pages).
CHECKS_2_KEYS = """
ArtBoxDetected BleedBoxDetected CropBoxDetected CropBoxIncorrect DoublePageSpread
IncorrectBleedBox IncorrectTrimBox MediaLargerThanRequired MediaSmallerThanRequired
MediaTooSmall MissingBleedBox MissingTrimBox PDFRotated TrimBoxDetected
CustomProfileSpecified DestinationProfileCorrupt DestinationProfileNotFound
LocalOutputProfileCorrupt LocalOutputProfileNotFound ProfileNotSpecified
ProfileNotSuitableForProofing ProfileSuitableForProofing SilentProfileCorrupt
SilentProfileNotFound WorkingSpaceProfileNotFound
AmbiguousSpotName SpotAlternateNotDevice SpotNoneUsed
TypeAreaSpecified
DoesNotMatchStandard IllegalFilename MaravelICCMustBeUsedToHardProof
MaravelICCMustBeUsedToProof MatchesStandard PDFXVersionKeyDoesNotMatch PDFXVersionKeyMatches
PrinterMarksDetected PrinterMarksNotSet
""".split()

CHECKS_2_LIMITS = {
    # millimetres, as in checks-1: the tickets here book the fixtures' own
    # size, one-destination.json 20 pt (about 3.5 mm a side) more
    "FloatLR": {"warn": 2},
    "FloatTB": {"warn": 2},
}

# At fault: the family lowers this notice to a warning.
CHECKS_2_FAULTS = ["MaravelICCMustBeUsedToHardProofVerified"]

CHECKS_2 = {key: {"sev": "warn"} for key in CHECKS_2_KEYS}
CHECKS_2.update({key: dict({"sev": "warn"}, **limits) for key, limits in CHECKS_2_LIMITS.items()})
CHECKS_2.update({key: {"sev": "fault"} for key in CHECKS_2_FAULTS})


def destination(identifier, **fields):
    d = {"identifier": identifier, "publisher": ["DP", "Daily Planet"],
         "publication": ["WE", "Weekend"], "style": "process", "width": AD_W,
         "depth": AD_H}
    d.update(fields)
    return d


TICKETS = {
    # Printer marks of 5 mm at 3 mm from the trim.
    "printer-marks.json": {
        "identifier": "ticket-marks",
        "destinations": [destination("marks", printerMarkSize=INDENT_5MM,
                                     printerMarkOffset=BLEED_3MM)],
    },
    # Two-page spreads: the booked size is the spread of two ad pages.
    "spread.json": {
        "identifier": "ticket-spread",
        "destinations": [destination("spread", width=2 * AD_W, requires2DPSFiles=True)],
    },
    # A type area 5 mm inside the ad on every side.
    "type-area.json": {
        "identifier": "ticket-type-area",
        "destinations": [destination("type", typeIndent=[INDENT_5MM] * 4)],
    },
}

# The test standards: a PDF/X level that counts an incorrect bleed box, and
# a standard that wants one page per file.
STANDARDS = {
    "PDFX/PDFX-3_2003.mvs": {
        "what": "Test PDF/X-3",
        "checks": {"IncorrectBleedBox": {"sev": "fault"},
                   "ContainsLZWCompression": {"sev": "fault"}},
    },
    "Standards/Single_Page_Ads.mvs": {
        "what": "Single-page ads",
        "checks": {"PDFMultiPage": {"sev": "fault", "fix": 1},
                   "ContainsLZWCompression": {"sev": "fault"}},
    },
}


# --- fixtures -----------------------------------------------------------------

def box(values):
    return "[%s]" % " ".join(fmt(v) for v in values)


def boxes(trim=None, bleed=None):
    out = ""
    if trim is not None:
        out += "/TrimBox %s " % box(trim)
    if bleed is not None:
        out += "/BleedBox %s " % box(bleed)
    return out.strip()


def black_fill(rect):
    x0, y0, x1, y1 = rect
    return "0 0 0 1 k %s %s %s %s re f\n" % (fmt(x0), fmt(y0), fmt(x1 - x0), fmt(y1 - y0))


def grown(rect, by):
    return (rect[0] - by, rect[1] - by, rect[2] + by, rect[3] + by)


def sorts_last(a, b):
    """The width a sorts after the width b in the byte order of little-endian
    doubles (the page-group order)."""
    return struct.pack("<d", a) > struct.pack("<d", b)


def boxes_groups(out, fixture, page_facts):
    media = (0, 0, AD_W + 18, AD_H + 18)
    trim = (9, 9, AD_W + 9, AD_H + 9)
    narrow = (9, 9, AD_W + 8.9, AD_H + 9)  # 0.1 pt narrower
    # The premise of the fixture: the narrower trim sorts last.
    assert sorts_last(narrow[2] - narrow[0], trim[2] - trim[0])
    d = Doc()
    for page in range(10):
        t = narrow if page == 2 else trim
        d.page(black_fill(t), "", media, boxes(t, media))
    d.write(os.path.join(out, "boxes-groups.pdf"))
    fixture("boxes-groups",
            ["ten pages on 301.465 x 443.197 pt media, BleedBox equal to the MediaBox and a "
             "black fill over the TrimBox",
             "TrimBox [9 9 292.465 434.197] on every page but page 3 (index 2), whose TrimBox "
             "is 0.1 pt narrower: [9 9 292.365 434.197]",
             "two page groups: pages 1, 2 and 4 to 10, and page 3; page 3's trim width "
             "(283.365) sorts after 283.465 as little-endian doubles, so its group is last"],
            version="1.7",
            pages=[page_facts(media, trim=narrow if i == 2 else trim, bleed=media)
                   for i in range(10)],
            fonts=[], images=[], inks=[{"page": i, "plates": "K"} for i in range(1, 11)])


def boxes_rotated(out, fixture, page_facts):
    media = (0, 0, AD_W, AD_H)
    d = Doc()
    for page in range(3):
        d.page(black_fill((20, 20, 120, 120)), "", media,
               boxes(media) + (" /Rotate 90" if page == 1 else ""))
    d.write(os.path.join(out, "boxes-rotated.pdf"))
    fixture("boxes-rotated",
            ["three 100 x 150 mm pages, TrimBox equal to the MediaBox, a black square on each",
             "page 2 (index 1) has /Rotate 90: a page group of its own"],
            version="1.7",
            pages=[page_facts(media, rotate=90 if i == 1 else 0, trim=media) for i in range(3)],
            fonts=[], images=[], inks=[{"page": i, "plates": "K"} for i in (1, 2, 3)])


def boxes_spread(out, fixture, page_facts, name, second, declares):
    first = (0, 0, AD_W, AD_H)
    d = Doc()
    d.page(black_fill((20, 20, 120, 120)), "", first, boxes(first))
    media2, trim2, rotate2 = second
    d.page(black_fill((20, 20, 120, 120)), "", media2,
           boxes(trim2) + (" /Rotate %d" % rotate2 if rotate2 else ""))
    d.write(os.path.join(out, name + ".pdf"))
    fixture(name, declares, version="1.7",
            pages=[page_facts(first, trim=first), page_facts(media2, rotate2, trim=trim2)],
            fonts=[], images=[], inks=[{"page": 1, "plates": "K"}, {"page": 2, "plates": "K"}])


def boxes_marks(out, fixture, page_facts):
    media = (0, 0, AD_W, AD_H)
    d = Doc()
    d.page("/MaravelPrinterMarks BMC 0 0 0 1 k 0.5 w 10 10 m 30 10 l S EMC\n"
           + black_fill((40, 40, 140, 140)), "", media, boxes(media))
    d.write(os.path.join(out, "boxes-marks.pdf"))
    fixture("boxes-marks",
            ["one 100 x 150 mm page, TrimBox equal to the MediaBox, a black square and a "
             "stroke inside marked content tagged /MaravelPrinterMarks (printer marks)"],
            version="1.7", pages=[page_facts(media, trim=media)], fonts=[], images=[],
            inks=[{"page": 1, "plates": "K"}])


def boxes_type_area(out, fixture, page_facts):
    # Trim 100 x 150 mm set off from the media's origin.
    media = (0, 0, AD_W + 40, AD_H + 20)
    trim = (30, 10, AD_W + 30, AD_H + 10)
    d = Doc()
    d.page(black_fill((40, 40, 140, 140)), "", media, boxes(trim))
    d.write(os.path.join(out, "boxes-typearea-trim.pdf"))
    fixture("boxes-typearea-trim",
            ["one page of 323.465 x 445.197 pt media with a 100 x 150 mm TrimBox "
             "[30 10 313.465 435.197] (centre 171.7325, 222.5985), no BleedBox"],
            version="1.7", pages=[page_facts(media, trim=trim)], fonts=[], images=[],
            inks=[{"page": 1, "plates": "K"}])
    # No trim or bleed box; the media box does not start at the origin.
    media = (100, 50, AD_W + 100, AD_H + 50)
    d = Doc()
    d.page(black_fill((140, 90, 240, 190)), "", media)
    d.write(os.path.join(out, "boxes-typearea-media.pdf"))
    fixture("boxes-typearea-media",
            ["one 100 x 150 mm page whose MediaBox is [100 50 383.465 475.197] (centre "
             "241.7325, 262.5985), without TrimBox or BleedBox"],
            version="1.7", pages=[page_facts(media)], fonts=[], images=[],
            inks=[{"page": 1, "plates": "K"}])


def boxes_pdfx_bleed(out, fixture, page_facts, name, bleed_by, declares):
    trim = (BLEED_3MM, BLEED_3MM, AD_W + BLEED_3MM, AD_H + BLEED_3MM)
    media = grown(trim, BLEED_3MM)
    bleed = grown(trim, bleed_by)
    d = Doc("1.3")
    d.info["GTS_PDFXVersion"] = "PDF/X-3:2003"
    d.page(black_fill(grown(trim, BLEED_2MM)), "", media, boxes(trim, bleed))
    d.write(os.path.join(out, name + ".pdf"))
    fixture(name, declares, version="1.3", pages=[page_facts(media, trim=trim, bleed=bleed)],
            fonts=[], images=[], info={"GTS_PDFXVersion": "PDF/X-3:2003"},
            inks=[{"page": 1, "plates": "K"}])


def spots_names(out, fixture, page_facts):
    cmyk_red = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0.8 0] /N 1 >>"
    d = Doc()
    with open("/usr/share/color/icc/ghostscript/default_cmyk.icc", "rb") as f:
        icc = d.add_stream(f.read(), "/N 4")
    tint = d.add_stream("{ 0 0 }", "/FunctionType 4 /Domain [0 1 0 1] "
                        "/Range [0 1 0 1 0 1 0 1]", None)
    spaces = (
        "/C [/Separation /Kestrel#20Red#20C /DeviceCMYK %s] "
        "/U [/Separation /Kestrel#20Red#20U /DeviceCMYK %s] "
        "/J [/Separation /Kestrel#20RedC /DeviceCMYK %s] "
        "/G [/Separation /Gold /DeviceRGB << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 1 1] /C1 [0.85 0.65 0.13] /N 1 >>] "
        "/N [/Separation /None /DeviceCMYK %s] "
        "/DN [/DeviceN [/Cyan /Varnish] [/ICCBased %d 0 R] %d 0 R]"
        % (cmyk_red, cmyk_red, cmyk_red, cmyk_red, icc, tint))
    d.page("/C cs 1 scn 20 330 60 60 re f\n/U cs 1 scn 100 330 60 60 re f\n"
           "/J cs 1 scn 180 330 60 60 re f\n/G cs 1 scn 20 250 60 60 re f\n"
           "/N cs 1 scn 100 250 60 60 re f\n/DN cs 0.5 1 scn 180 250 60 60 re f\n",
           "/ColorSpace << %s >>" % spaces, (0, 0, AD_W, AD_H))
    d.write(os.path.join(out, "spots-names.pdf"))
    fixture("spots-names",
            ["Separation \"Kestrel Red C\" (suffix C after a space), \"Kestrel Red U\" (suffix U) "
             "and \"Kestrel RedC\" (no space), each over DeviceCMYK",
             "Separation Gold over DeviceRGB",
             "Separation None over DeviceCMYK (paints nothing)",
             "DeviceN [/Cyan /Varnish] over ICCBased CMYK (Ghostscript's default_cmyk.icc) "
             "with a tint transform that gives no ink"],
            version="1.7", pages=[page_facts((0, 0, AD_W, AD_H))], fonts=[], images=[])


def cut_profile(out):
    """Ghostscript's CMYK profile cut after its header and part of its tag
    table: the file exists but no colour engine reads it."""
    with open("/usr/share/color/icc/ghostscript/default_cmyk.icc", "rb") as f:
        data = f.read()
    with open(os.path.join(out, "profile-cut.icc"), "wb") as f:
        f.write(data[:200])


def write_all(out, fixture, page_facts):
    boxes_groups(out, fixture, page_facts)
    boxes_rotated(out, fixture, page_facts)
    ad = (0, 0, AD_W, AD_H)
    boxes_spread(out, fixture, page_facts, "boxes-spread-match",
                 ((0, 0, AD_W + 0.01, AD_H), ad, 0),
                 ["two 100 x 150 mm pages with TrimBox [0 0 283.465 425.197]; page 2's "
                  "MediaBox is 0.01 pt wider (283.475): two page groups, one spread"])
    boxes_spread(out, fixture, page_facts, "boxes-spread-mismatch",
                 (ad, ad, 90),
                 ["two 100 x 150 mm pages, TrimBox equal to the MediaBox; page 2 has "
                  "/Rotate 90: equal sizes, different rotation, no spread"])
    boxes_marks(out, fixture, page_facts)
    boxes_type_area(out, fixture, page_facts)
    boxes_pdfx_bleed(out, fixture, page_facts, "boxes-pdfx-bleed-nested", BLEED_2MM,
                     ["PDF 1.3, GTS_PDFXVersion PDF/X-3:2003, no output intent; TrimBox "
                      "100 x 150 mm at 8.504 pt from a MediaBox 3 mm larger on every side; "
                      "BleedBox 2 mm around the trim (nested inside the media)"])
    boxes_pdfx_bleed(out, fixture, page_facts, "boxes-pdfx-bleed-outside", BLEED_3MM + 2,
                     ["PDF 1.3, GTS_PDFXVersion PDF/X-3:2003, no output intent; TrimBox "
                      "100 x 150 mm at 8.504 pt from a MediaBox 3 mm larger on every side; "
                      "BleedBox 10.504 pt around the trim, 2 pt outside the media"])
    spots_names(out, fixture, page_facts)
    cut_profile(out)
