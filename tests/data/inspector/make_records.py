#!/usr/bin/env python3
"""Structure records of a check run, as the inspector's accessors, names and
icons read them, written in the record's JSON form beside this script:

  structure.json  ordinary records: every accessor's stored, absent and
                  mistyped value, every colour-space family and name case
  links.json      damaged links: cycles along "default", "base", "alt" and
                  a DeviceN colourant's spot, a chain deeper than any walk
                  follows, a fan of DeviceN spaces naming one another, and
                  indexes that do not fit an int

Every listed record carries a "label" (read by no accessor) so the tests
name records, not positions. Numbers keep their JSON kind: 2 is an int,
2.9 a double, 4294967299 a 64-bit int, 1e999 an infinite double.

Standard library only; the output is deterministic. Run it again after a
change: python3 make_records.py"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Raw(str):
    """A number written exactly as given (1e999, 2.0)."""


def dump(value):
    if isinstance(value, Raw):
        return str(value)
    if isinstance(value, dict):
        return "{" + ",".join(json.dumps(k) + ":" + dump(v) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump(v) for v in value) + "]"
    return json.dumps(value)


class Lists:
    def __init__(self):
        self.lists = {k: [] for k in ("colourspaces", "colours", "shadings", "fonts", "pageItems")}

    def add(self, kind, label, **keys):
        record = {"label": label}
        record.update(keys)
        self.lists[kind].append(record)
        return len(self.lists[kind]) - 1

    def index(self, kind, label):
        return next(i for i, r in enumerate(self.lists[kind]) if r["label"] == label)

    def write(self, name):
        with open(os.path.join(HERE, name), "w", encoding="utf-8") as out:
            out.write(dump(self.lists) + "\n")


TWELVE = ["Cyan", "Magenta", "Yellow", "Black", "Gold", "Navy",
          "P1", "P2", "P3", "P4", "P5", "P6"]


def structure():
    s = Lists()
    cs = lambda label, **k: s.add("colourspaces", label, **k)
    cmyk = cs("cmyk", family="DeviceCMYK", used=True)
    rgb = cs("rgb", family="DeviceRGB")
    grey = cs("grey", family="DeviceGray")
    cs("calgrey", family="CalGray")
    cs("calrgb", family="CalRGB")
    lab = cs("lab", family="Lab")
    srgb = cs("icc-rgb", family="ICCBased", base=rgb, iccName="sRGB")
    cs("icc-nobase", family="ICCBased", iccName="Loose")
    # An Indexed space over an embedded ICC space (not in the list) whose own
    # base is again an index into the list.
    cs("indexed-embedded", family="Indexed",
       base={"family": "ICCBased", "base": cmyk, "iccName": "Coated"})
    cs("indexed-rgb", family="Indexed", base=rgb)
    cs("indexed-nobase", family="Indexed")
    cs("sep-gold", family="Separation", spot="Gold", alt=cmyk,
       altInkValues=[0.0, 0.2, 0.6, 0.1])
    cs("sep-navy", family="Separation", spot="Navy", alt=rgb,
       altInkValues=[0.0, 0.0, 0.5])
    cs("sep-all", family="Separation", spot="All", alt=cmyk, altInkValues=[1.0, 1.0, 1.0, 1.0])
    cs("sep-black", family="Separation", spot="Black", alt=cmyk,
       altInkValues=[0.0, 0.0, 0.0, 1.0])
    cs("sep-noalt", family="Separation", spot="Lonely")
    cs("sep-alt-icc", family="Separation", spot="Teal", alt=srgb, altInkValues=[0.0, 0.5, 0.5])
    cs("devn-1", family="DeviceN", colourants=["Gold"], alt=cmyk)
    cs("devn-2", family="DeviceN", colourants=["A", "B"], alt=cmyk)
    cs("devn-3", family="DeviceN", colourants=["Cyan", "Gold", "Navy"], alt=cmyk)
    cs("devn-4", family="DeviceN", colourants=["Cyan", "Magenta", "Yellow", "Black"], alt=cmyk)
    cs("devn-12", family="DeviceN", colourants=TWELVE, alt=cmyk)
    # Twelve spots of distinct colours (red rising, blue falling) and a
    # DeviceN space of all twelve: its image shows the first ten as stripes.
    for i in range(12):
        cs("stripe-%d" % i, family="Separation", spot="S%d" % i, alt=rgb,
           altInkValues=[0.08 * (i + 1), 0.5, 1 - 0.08 * i])
    cs("devn-stripes", family="DeviceN", colourants=["S%d" % i for i in range(12)], alt=cmyk)
    cs("devn-none", family="DeviceN", alt=cmyk)
    cs("pattern", family="Pattern")
    cs("grey-with-default", family="DeviceGray", default=rgb)
    cs("cmyk-embedded-default", family="DeviceCMYK",
       default={"family": "ICCBased", "base": cmyk, "iccName": "Fogra"})
    cs("lowercase", family="devicergb")
    cs("no-family")
    cs("base-double", family="Indexed", base=Raw("2.9"))
    cs("base-string", family="Indexed", base="1")

    c = lambda label, **k: s.add("colours", label, **k)
    c("cmyk-black", colourspace=cmyk, v=[0, 0, 0, 1])
    c("grey-0", colourspace=grey, v=[0])
    c("rgb", colourspace=rgb, v=[0.25, 0.5, 1])
    c("lab", colourspace=lab, v=[0.5, 0.1, -0.2])
    c("gold-half", colourspace=s.index("colourspaces", "sep-gold"), v=[0.5], ov=[True], name="Gold")
    c("devn-3", colourspace=s.index("colourspaces", "devn-3"), v=[0.5, 1, 0.25])
    c("indexed", colourspace=s.index("colourspaces", "indexed-rgb"), v=[1, 0, 0])
    c("indexed-nobase", colourspace=s.index("colourspaces", "indexed-nobase"), v=[3])
    c("sep-empty", colourspace=s.index("colourspaces", "sep-gold"), v=[])
    c("pattern-double", patternType=Raw("2.9"), patternPaintType=1)
    c("pattern-string", patternType="2")
    c("pattern-shading", patternType=2, patternShading=0)
    c("pattern-noshading", patternType=2)
    c("tiling-coloured", patternType=1, patternPaintType=1)
    c("tiling-uncoloured", patternType=1, patternPaintType=2)
    c("overprint-only", ov=[True])
    c("named-only", name="Registration")
    c("space-wide", colourspace=4294967299, v=[1])
    c("no-space-1", v=[0.5])
    c("no-space-3", v=[1, 0, 0])
    c("no-space-4", v=[0, 0, 0, 1])
    c("no-space-2", v=[0.5, 0.5])
    c("cmyk-overprint", colourspace=cmyk, v=[1, 0, 0, 0], ov=[True])

    sh = lambda label, **k: s.add("shadings", label, **k)
    sh("axial-3", colourspace=rgb, shadingType=2,
       colours=[{"v": [1, 0, 0]}, {"v": [0, 1, 0]}, {"v": [0, 0, 1]}])
    sh("radial-1", colourspace=rgb, shadingType=3, colours=[{"v": [0, 0, 1]}])
    sh("radial-2", colourspace=grey, shadingType=3, colours=[{"v": [0]}, {"v": [1]}])
    sh("mesh", colourspace=cmyk, shadingType=6)
    sh("type-0", colourspace=rgb, shadingType=0)
    sh("type-9", colourspace=rgb, shadingType=9)
    sh("no-stops", colourspace=rgb, shadingType=2)
    sh("type-double", shadingType=Raw("3.7"))

    f = lambda label, **k: s.add("fonts", label, **k)
    f("subset", type="Type1", printerName="Minion", isEmbedded=True, isSubset=True)
    f("embedded", type="TrueType", printerName="Arial", isEmbedded=True)
    f("bare", type="Weird")

    p = lambda label, **k: s.add("pageItems", label, **k)
    colours = len(s.lists["colours"])
    p("image", type="img", page=2, name="", id=7, dpi=[300], size=[640, 480], bpc=8,
      isMask=True, inkWeight=Raw("287.9"), colourspace=cmyk, fill=colours, stroke=-1,
      ov=[True, False])
    p("image-bare", type="img")
    p("image-named", type="img", name="Logo", id=3, dpi=[Raw("299.9"), Raw("150.5")],
      size=[640, Raw("480.0")])
    p("text", type="txt", page=1, parent=0, fill=0, stroke=1, font=1, textSize=12,
      renderMode=3, shading=0,
      m=[{"v": [10, 20, 30]}, {"v": [2, 3, 10, 20]}, {"v": [1, 2, 3, 4, 5, 6]}, {},
         {"v": [7]}, {"v": [1, Raw("1e999"), 3, 4]}, {"v": [1, 2, 3, 4, 5]}])
    p("vector", type="vec", page=4294967299, renderMode=Raw("1e999"), textSize="12",
      parent=4294967299, fill=Raw("-1e999"), inkWeight=Raw("1e999"), bpc=Raw("-2147483649.5"))
    p("placed", type="placed", shading=Raw("0.9"), textSize=4294967299)
    p("upper", type="TXT", font=-1, textSize=Raw("9.5"))
    return s


def links():
    s = Lists()
    cs = lambda label, **k: s.add("colourspaces", label, **k)
    rgb = cs("rgb", family="DeviceRGB")
    cmyk = cs("cmyk", family="DeviceCMYK")
    cs("grey", family="DeviceGray")
    # 4294967299 narrowed to 32 bits is 3: a wrapping reader lands here.
    assert cs("wrap-target", family="Lab") == 3
    n = len(s.lists["colourspaces"])
    cs("indexed-self", family="Indexed", base=n)
    cs("icc-a", family="ICCBased", base=n + 2, iccName="A")
    cs("icc-b", family="ICCBased", base=n + 1, iccName="B")
    cs("sep-self", family="Separation", spot="Loop", alt=n + 3, altInkValues=[1])
    cs("default-a", family="DeviceGray", default=n + 5)
    cs("default-b", family="DeviceRGB", default=n + 4)
    cs("devn-self", family="DeviceN", spot="Navy", colourants=["Navy", "Cyan"])
    cs("indexed-wide", family="Indexed", base=4294967299)
    cs("icc-wide", family="ICCBased", base=4294967299, iccName="W")
    cs("sep-wide", family="Separation", spot="Wide", alt=4294967299, altInkValues=[1, 0, 0, 0])
    cs("indexed-negative", family="Indexed", base=-1)
    cs("indexed-past", family="Indexed", base=1000)
    cs("indexed-inf", family="Indexed", base=Raw("1e999"))
    cs("indexed-huge", family="Indexed", base=Raw("4294967299.0"))
    # A chain of twelve ICC spaces, each over the next, the last over RGB.
    first = len(s.lists["colourspaces"])
    for i in range(12):
        nxt = first + i + 1 if i < 11 else rgb
        cs("chain-%d" % i, family="ICCBased", base=nxt, iccName="c%d" % i)
    # Thirty DeviceN spaces, each a spot of its own and naming the next ten
    # as colourants: without a bound on the whole walk, ten branches a
    # level, eight levels deep (10^8 links).
    fan = ["F%d" % i for i in range(30)]
    for i, name in enumerate(fan):
        cs("fan-" + name, family="DeviceN", spot=name,
           colourants=[fan[(i + k) % 30] for k in range(1, 11)], alt=cmyk)
    # A separation whose alternate is a DeviceN space naming the separation.
    sep_loop = len(s.lists["colourspaces"])
    cs("sep-via-devn", family="Separation", spot="Ring", alt=sep_loop + 1,
       altInkValues=[1])
    cs("devn-via-sep", family="DeviceN", colourants=["Ring"], alt=cmyk)

    c = lambda label, **k: s.add("colours", label, **k)
    c("wide-space", colourspace=4294967299, v=[0.5])
    c("devn-self", colourspace=s.index("colourspaces", "devn-self"), v=[1, 0])
    return s


if __name__ == "__main__":
    structure().write("structure.json")
    links().write("links.json")
