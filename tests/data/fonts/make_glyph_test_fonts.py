#!/usr/bin/env python3
# Writes the small TrueType programs of the glyph-check tests (standard
# library only): every glyph is a square, names come from a format 2 post
# table.
#   glyph-mac-unicode.ttf: a Mac Roman (1,0) and a Unicode (3,1) charmap that
#     disagree on purpose: Mac code 0x80 is glyph 3 "Adieresis", Unicode
#     U+00C4 is glyph 5 "Adieresis.u", U+20AC glyph 4 "Euro"; both map 0x41
#     (U+0041) to glyph 1 "A".
#   glyph-symbolic.ttf: only a Microsoft Symbol (3,0) charmap: U+F041 is
#     glyph 1 "A", U+F043 glyph 2 "C", whose outline data is cut short.
import struct
import sys
from pathlib import Path


def square(size=500):
    # One contour of four on-curve points, coordinates as 16-bit deltas.
    pts = [(100, 0), (100 + size, 0), (100 + size, size), (100, size)]
    data = struct.pack(">hhhhh", 1, 100, 0, 100 + size, size)
    data += struct.pack(">H", len(pts) - 1) + struct.pack(">H", 0)
    data += bytes([0x01] * len(pts))
    x = y = 0
    xs = ys = b""
    for px, py in pts:
        xs += struct.pack(">h", px - x)
        ys += struct.pack(">h", py - y)
        x, y = px, py
    return data + xs + ys


def cmap_format4(mapping):
    codes = sorted(mapping)
    segs = [(c, c, (mapping[c] - c) & 0xFFFF) for c in codes] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segs)
    ends = b"".join(struct.pack(">H", e) for _, e, _ in segs)
    starts = b"".join(struct.pack(">H", s) for s, _, _ in segs)
    deltas = b"".join(struct.pack(">H", d) for _, _, d in segs)
    offsets = b"\0\0" * n
    body = ends + b"\0\0" + starts + deltas + offsets
    search = 2 * (1 << (n.bit_length() - 1))
    header = struct.pack(">HHHHHHH", 4, 14 + len(body), 0, 2 * n, search,
                         n.bit_length() - 1, 2 * n - search)
    return header + body


def cmap_format0(mapping):
    ids = bytes(mapping.get(c, 0) for c in range(256))
    return struct.pack(">HHH", 0, 262, 0) + ids


def cmap_table(subtables):
    # subtables: list of (platform, encoding, bytes)
    out = struct.pack(">HH", 0, len(subtables))
    offset = 4 + 8 * len(subtables)
    body = b""
    for platform, encoding, data in subtables:
        out += struct.pack(">HHI", platform, encoding, offset + len(body))
        body += data
    return out + body


def post_table(names):
    out = struct.pack(">IIhhIIIII", 0x00020000, 0, -100, 50, 0, 0, 0, 0, 0)
    out += struct.pack(">H", len(names))
    strings = b""
    index = 258
    for name in names:
        if name == ".notdef":
            out += struct.pack(">H", 0)
        else:
            out += struct.pack(">H", index)
            index += 1
            strings += bytes([len(name)]) + name.encode("ascii")
    return out + strings


def name_table(family):
    text = family.encode("utf-16-be")
    records = [(1, text), (4, text), (6, text)]
    out = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    body = b""
    for name_id, data in records:
        out += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(body))
        body += data
    return out + body


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def font(names, glyphs, cmap, family):
    n = len(names)
    glyf = b""
    loca = []
    for g in glyphs:
        loca.append(len(glyf))
        glyf += g + b"\0" * (-len(g) % 4)
    loca.append(len(glyf))
    tables = {
        b"cmap": cmap,
        b"glyf": glyf,
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                             1000, 0, 0, 0, 0, 1000, 1000, 0, 8, 2, 1, 0),
        b"hhea": struct.pack(">IhhhHhhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 700, 100, 100, 600,
                             1, 0, 0, 0, 0, 0, 0, 0, 0, n),
        b"hmtx": b"".join(struct.pack(">Hh", 700, 100) for _ in range(n)),
        b"loca": b"".join(struct.pack(">I", o) for o in loca),
        b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n, 8, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                             0, 0),
        b"name": name_table(family),
        b"post": post_table(names),
    }
    tags = sorted(tables)
    count = len(tags)
    search = 16 * (1 << (count.bit_length() - 1))
    out = struct.pack(">IHHHH", 0x00010000, count, search, count.bit_length() - 1,
                      16 * count - search)
    offset = 12 + 16 * count
    body = b""
    for tag in tags:
        data = tables[tag]
        out += tag + struct.pack(">III", checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    names = [".notdef", "A", "B", "Adieresis", "Euro", "Adieresis.u"]
    mac = cmap_format0({0x41: 1, 0x80: 3})
    uni = cmap_format4({0x41: 1, 0xC4: 5, 0x20AC: 4})
    (folder / "glyph-mac-unicode.ttf").write_bytes(
        font(names, [square()] * len(names), cmap_table([(1, 0, mac), (3, 1, uni)]), "GlyphMac"))
    sym = cmap_format4({0xF041: 1, 0xF043: 2})
    cut = square()[:12]  # one contour announced, its points missing
    (folder / "glyph-symbolic.ttf").write_bytes(
        font([".notdef", "A", "C"], [square(), square(), cut], cmap_table([(3, 0, sym)]),
             "GlyphSym"))


if __name__ == "__main__":
    main()
