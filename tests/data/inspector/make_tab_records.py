#!/usr/bin/env python3
"""Analysis records of the inspector's overview, colour, font and image tabs
and of the finder that outlines a selection, in the record's JSON form
beside this script:

  tabs.json  "analyses": analysis records ("pages" and "structure"), each
             built for the cases of one tab; placements are chosen so that
             the point (50, 25) of page 0 lies on the items a click test
             needs and on no other

Every analysis and every listed record carries a "label" (read by no code
under test) so the tests name records, not positions. Numbers keep their
JSON kind: 2 is an int, 9.5 a double.

Standard library only; the output is deterministic. Run it again after a
change: python3 make_tab_records.py"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

LISTS = ("colourspaces", "colours", "shadings", "fonts", "pageItems")


def box(x, y, width, height):
    """The placement that maps the unit square onto this box."""
    return {"v": [width, 0, 0, height, x, y]}


AT_POINT = box(40, 20, 20, 10)  # covers (50, 25)
ELSEWHERE = box(200, 200, 10, 10)


class Structure:
    def __init__(self, label, pages=1):
        self.label = label
        self.pages = pages
        self.lists = {k: [] for k in LISTS}

    def add(self, kind, label, **keys):
        record = {"label": label}
        record.update(keys)
        self.lists[kind].append(record)
        return len(self.lists[kind]) - 1

    def space(self, label, **k):
        return self.add("colourspaces", label, **k)

    def colour(self, label, **k):
        return self.add("colours", label, **k)

    def shading(self, label, **k):
        return self.add("shadings", label, **k)

    def font(self, label, **k):
        return self.add("fonts", label, **k)

    def item(self, label, **k):
        return self.add("pageItems", label, **k)

    def analysis(self):
        structure = {k: v for k, v in self.lists.items() if v}
        return {"label": self.label, "pages": [{"page": i} for i in range(self.pages)],
                "structure": structure}


def overview():
    s = Structure("overview", pages=2)
    cmyk = s.space("cmyk", family="DeviceCMYK", used=True)
    rgb = s.space("rgb", family="DeviceRGB", used=True)
    s.space("grey-unused", family="DeviceGray", used=False)
    grey = s.space("grey", family="DeviceGray", used=True)
    black = s.colour("black", colourspace=cmyk, v=[0, 0, 0, 1])
    red = s.colour("red", colourspace=rgb, v=[1, 0, 0])
    minion = s.font("minion-t1", printerName="Minion", type="Type1")
    minion_again = s.font("minion-t1-again", printerName="Minion", type="Type1")
    minion_tt = s.font("minion-tt", printerName="Minion", type="TrueType")
    arial = s.font("arial", printerName="Arial", type="TrueType")
    s.item("text-minion", type="txt", page=0, font=minion, fill=black, textSize=12, m=[AT_POINT])
    s.item("text-minion-again", type="txt", page=0, font=minion_again, fill=red, textSize=12,
           m=[ELSEWHERE])
    s.item("text-minion-tt", type="txt", page=0, font=minion_tt, fill=red, textSize=9,
           m=[ELSEWHERE])
    s.item("text-arial", type="txt", page=1, font=arial, fill=red, textSize=9, m=[AT_POINT])
    s.item("img10", type="img", page=0, name="img10", colourspace=rgb, dpi=[300, 300],
           m=[box(0, 0, 100, 50)])
    s.item("img2", type="img", page=0, name="img2", colourspace=grey, dpi=[150, 72],
           m=[ELSEWHERE])
    s.item("img1", type="img", page=0, name="img1", m=[box(45, 20, 10, 10)])
    s.item("text-dangling-font", type="txt", page=0, font=9, m=[AT_POINT])
    s.item("vector", type="vec", page=1, fill=black, m=[ELSEWHERE])
    return s


def bare():
    s = Structure("bare")
    s.space("cmyk", family="DeviceCMYK", used=True)
    s.item("vector", type="vec", page=0, m=[AT_POINT])
    return s


def colours():
    s = Structure("colours")
    cmyk = s.space("cmyk", family="DeviceCMYK", used=True)
    rgb = s.space("rgb", family="DeviceRGB", used=True)
    pattern = s.space("pattern", family="Pattern", used=True)
    lab = s.space("lab-unused", family="Lab", used=False)
    c1 = s.colour("cmyk-1", colourspace=cmyk, v=[0, 0, 0, 1])
    r1 = s.colour("rgb-1", colourspace=rgb, v=[1, 0, 0])
    c2 = s.colour("cmyk-2", colourspace=cmyk, v=[1, 0, 0, 0])
    s.colour("tiling-coloured", colourspace=pattern, patternType=1, patternPaintType=1)
    s.colour("tiling-uncoloured", colourspace=pattern, patternType=1, patternPaintType=2)
    s.colour("shading-pattern", colourspace=pattern, patternType=2, patternShading=0)
    s.colour("lab", colourspace=lab, v=[50, 0, 0])
    # "shadings" lists the RGB shading first: numbers follow the colour
    # spaces' order, so it is #3 after the two CMYK ones.
    s.shading("rgb-radial", colourspace=rgb, shadingType=3,
              colours=[{"colourspace": rgb, "v": [1, 1, 1]}, {"colourspace": rgb, "v": [0, 0, 0]}])
    axial = s.shading("cmyk-axial", colourspace=cmyk, shadingType=2,
                      colours=[{"colourspace": cmyk, "v": [0, 0, 0, 0]},
                               {"colourspace": cmyk, "v": [0, 0, 0, 1]}])
    s.shading("lab-unlisted", colourspace=lab, shadingType=2)
    s.shading("cmyk-axial-2", colourspace=cmyk, shadingType=2)
    s.item("filled-and-stroked", type="vec", page=0, fill=c1, stroke=c2, m=[AT_POINT])
    s.item("rgb-elsewhere", type="vec", page=0, fill=r1, m=[ELSEWHERE])
    s.item("shaded", type="sh", page=0, shading=axial, m=[ELSEWHERE])
    return s


def fonts():
    s = Structure("fonts")
    cmyk = s.space("cmyk", family="DeviceCMYK", used=True)
    black = s.colour("black", colourspace=cmyk, v=[0, 0, 0, 1])
    red = s.colour("red", colourspace=cmyk, v=[0, 1, 1, 0])
    blue = s.colour("blue", colourspace=cmyk, v=[1, 1, 0, 0])
    zapf = s.font("zapf", printerName="Zapf", type="Type1", isEmbedded=True)
    arial = s.font("arial", printerName="Arial", type="TrueType", isEmbedded=True, isSubset=True)
    minion = s.font("minion", printerName="minion", type="Type1")
    arial_again = s.font("arial-again", printerName="Arial", type="TrueType")
    nameless = s.font("nameless", printerName="", type="Type1")
    typeless = s.font("typeless", printerName="Typeless", type="")
    same_tt = s.font("same-tt", printerName="Same", type="TrueType")
    same_t1 = s.font("same-t1", printerName="Same", type="Type1")

    def text(label, font, size, mode=0, m=ELSEWHERE, **k):
        s.item(label, type="txt", page=0, font=font, textSize=size, renderMode=mode, m=[m], **k)

    text("arial-12-black", arial, 12, fill=black)
    text("arial-8", arial, 8, fill=black)
    text("arial-9.5", arial, 9.5, fill=black)
    text("arial-12-black-again", arial, 12, fill=black)
    text("arial-12-red", arial, 12, fill=red)
    text("zapf-fill-stroke", zapf, 10, mode=2, fill=black, stroke=red)
    text("zapf-clip", zapf, 10, mode=7, fill=black)
    text("zapf-invisible", zapf, 10, mode=3, fill=black)
    text("minion-9.54", minion, 9.54, fill=black)
    text("arial-again-12-blue", arial_again, 12, fill=blue)
    text("nameless", nameless, 12, fill=black)
    text("typeless", typeless, 12, fill=black)
    s.item("no-font", type="txt", page=0, textSize=12, fill=black, m=[ELSEWHERE])
    text("same-tt", same_tt, 11, fill=black)
    text("same-t1", same_t1, 11, fill=black)
    # Under the click point: text that clips and fills.
    text("zapf-fill-clip", zapf, 14, mode=4, fill=red, m=AT_POINT)
    text("zapf-all", zapf, 14, mode=6, fill=black, stroke=blue)
    return s


def ties():
    """Many rows with equal sort keys (a sort that is not stable reorders
    runs this long): fonts of one name in 24 types, and one font at one
    size in 24 colours."""
    s = Structure("ties")
    cmyk = s.space("cmyk", family="DeviceCMYK", used=True)
    for i in range(24):
        s.colour("c%02d" % i, colourspace=cmyk, v=[i / 24.0, 0, 0, 0])
    for i in range(24):
        s.font("same-%02d" % i, printerName="Same", type="T%02d" % (23 - i))
    sized = s.font("sized", printerName="Sized", type="Type1")
    for i in range(24):
        s.item("same-%02d" % i, type="txt", page=0, font=i, textSize=10, fill=0, m=[ELSEWHERE])
    for i in range(24):
        s.item("sized-%02d" % i, type="txt", page=0, font=sized, textSize=10, fill=(i * 7) % 24,
               m=[ELSEWHERE])
    return s


def images():
    s = Structure("images", pages=4)
    rgb = s.space("rgb", family="DeviceRGB", numComponents=3, used=True)
    indexed = s.space("indexed", family="Indexed", numComponents=3, base=rgb, used=True)
    grey = s.space("grey", family="DeviceGray", numComponents=1, used=True)
    uncounted = s.space("uncounted", family="DeviceRGB", used=True)
    negative = s.space("negative", family="DeviceRGB", numComponents=-2, used=True)
    black = s.colour("black", colourspace=grey, v=[0])

    def image(label, page=3, m=None, **k):
        s.item(label, type="img", page=page, m=m if m is not None else [ELSEWHERE], **k)

    image("photo", name="photo", colourspace=rgb, bpc=8, dpi=[300, 150], size=[1200, 600],
          inkWeight=240, filters=["DCTDecode"], ov=[True], interpolate=True,
          m=[box(0, 0, 10, 10), box(20, 0, 10, 10), box(40, 0, 10, 10)])
    image("id-10", id=10, colourspace=indexed, bpc=8, dpi=[72, 72], inkWeight=0)
    image("id-2", id=2, colourspace=grey, bpc=4, dpi=[96, 96])
    image("deep", name="deep", colourspace=grey, bpc=12, dpi=[600, 600],
          filters=["FlateDecode", "ASCII85Decode"], customScreen=True, customTransfer=True)
    image("mask", name="mask", colourspace=grey, bpc=1, isMask=True, fill=black, dpi=[1200, 1200])
    image("no-resolution", name="no-resolution", colourspace=rgb, bpc=8,
          m=[{"v": [0, 10, -10, 0, 100, 0]}])
    image("skewed", name="skewed", colourspace=rgb, bpc=8, dpi=[50, 50],
          m=[{"v": [10, 0, 2, 10, 0, 0]}])
    image("uncounted", name="uncounted", colourspace=uncounted, bpc=8, dpi=[10, 10])
    image("negative", name="negative", colourspace=negative, bpc=8, dpi=[20, 20])
    image("no-space", name="no-space", bpc=8, dpi=[30, 30])
    image("identity", name="identity", colourspace=rgb, bpc=8, dpi=[40, 40], m=[{}])
    # Two images under the click point, "zeta" first in "pageItems".
    image("zeta", page=0, name="zeta", colourspace=rgb, bpc=8, dpi=[72, 72], m=[AT_POINT])
    image("alpha", page=0, name="alpha", colourspace=rgb, bpc=8, dpi=[72, 72],
          m=[box(0, 0, 100, 50)])
    return s


def finder():
    s = Structure("finder", pages=6)
    cmyk = s.space("cmyk", family="DeviceCMYK", used=True)
    pattern = s.space("pattern", family="Pattern", used=True)
    page5 = s.colour("page-5", colourspace=cmyk, v=[1, 0, 0, 0])
    pages25 = s.colour("pages-2-5", colourspace=cmyk, v=[0, 1, 0, 0])
    both = s.colour("fill-and-stroke", colourspace=cmyk, v=[0, 0, 1, 0])
    everywhere = s.colour("every-page", colourspace=cmyk, v=[0, 0, 0, 1])
    loop = s.colour("loop", colourspace=cmyk, v=[0.5, 0, 0, 0])
    tile = s.colour("tile", colourspace=pattern, patternType=1, patternPaintType=1)
    s.colour("unused", colourspace=cmyk, v=[0, 0, 0, 0.5])
    shading = s.shading("axial", colourspace=cmyk, shadingType=2)
    font = s.font("font", printerName="Minion", type="Type1")

    s.item("page-5", type="vec", page=5, fill=page5, m=[box(500, 500, 10, 10)])
    s.item("page-2", type="vec", page=2, fill=pages25, m=[box(200, 200, 20, 20)])
    s.item("page-5-too", type="vec", page=5, fill=pages25, m=[box(300, 300, 30, 30)])
    outer = s.item("outer-form", type="form", page=2, m=[box(0, 0, 100, 100)])
    inner = s.item("inner-form", type="form", page=2, parent=outer, m=[box(10, 10, 50, 50)])
    s.item("text-in-form", type="txt", page=2, parent=inner, font=font, textSize=9,
           m=[box(20, 20, 5, 5)])
    s.item("text-in-form-2", type="txt", page=2, parent=inner, font=font, textSize=9,
           m=[box(30, 30, 5, 5)])
    s.item("fill-and-stroke", type="vec", page=2, fill=both, stroke=both,
           m=[box(60, 60, 6, 6)])
    n = len(s.lists["pageItems"])
    s.item("loop-a", type="vec", page=2, parent=n + 1, stroke=loop, m=[box(70, 70, 7, 7)])
    s.item("loop-b", type="vec", page=2, parent=n, stroke=loop, m=[box(80, 80, 8, 8)])
    s.item("own-parent", type="vec", page=2, parent=n + 2, shading=shading,
           m=[box(90, 90, 9, 9)])
    s.item("every-page", type="vec", page=-1, fill=everywhere, m=[box(1, 1, 1, 1)])
    s.item("identity", type="vec", page=2, fill=tile, m=[{}])
    s.item("tiled", type="vec", page=2, stroke=tile, m=[box(2, 2, 2, 2), box(3, 3, 3, 3)])
    return s


def dump(value):
    if isinstance(value, dict):
        return "{" + ",".join(json.dumps(k) + ":" + dump(v) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump(v) for v in value) + "]"
    if isinstance(value, float):
        return repr(value)
    return json.dumps(value)


if __name__ == "__main__":
    analyses = [make().analysis() for make in (overview, bare, colours, fonts, ties, images, finder)]
    with open(os.path.join(HERE, "tabs.json"), "w", encoding="utf-8") as out:
        out.write(dump({"analyses": analyses}) + "\n")
