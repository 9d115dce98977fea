#!/usr/bin/env python3
"""Writes the image-geometry fixture: one page drawing images of several
sizes, depths, colour spaces and encodings, placed straight, flipped,
rotated and skewed, inside forms scaled and rotated by their Matrix (one
form inside another), and as inline images. The analysis test compares each
image item's width, height, depth, encoding and resolution with what
`pdfimages -list` reports for page 1. Page 2 paints with tiling patterns
whose cells draw images (pdfimages skips those): under a page scale the
pattern Matrix alone applies, rotated, and inside a form with a Matrix;
there the test takes each image's transform from `mutool trace`.

Run: make_image_geometry.py OUT.pdf"""
import math
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "bench", "hostile"))
from hostile_pdf import stream, write_pdf  # noqa: E402


def samples(width, height, components, bits):
    """A ramp of packed samples, every row starting on a byte."""
    row_bytes = (width * components * bits + 7) // 8
    return bytes((x * 37 + y * 11) & 0xFF for y in range(height) for x in range(row_bytes))


def run_length(data):
    """RunLengthDecode data made of literal runs of up to 128 bytes."""
    out = bytearray()
    for i in range(0, len(data), 128):
        piece = data[i:i + 128]
        out.append(len(piece) - 1)
        out += piece
    out.append(128)
    return bytes(out)


def image(width, height, space, bits, encoding="flate"):
    data = samples(width, height, {"/DeviceGray": 1, "/DeviceRGB": 3, "/DeviceCMYK": 4}
                   .get(space, 1), bits)
    entries = b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s" \
              b" /BitsPerComponent %d" % (width, height, space.encode(), bits)
    if encoding == "flate":
        return stream(data, entries, compress=True)
    if encoding == "hex+flate":
        packed = zlib.compress(data).hex().encode() + b">"
        return stream(packed, entries + b" /Filter [/ASCIIHexDecode /FlateDecode]")
    if encoding == "runlength":
        return stream(run_length(data), entries + b" /Filter /RunLengthDecode")
    return stream(data, entries)


def form(content, matrix, xobjects):
    names = b" ".join(b"/%s %d 0 R" % (n.encode(), ref) for n, ref in xobjects)
    return stream(content.encode(), b"/Type /XObject /Subtype /Form /BBox [-1000 -1000 1000 1000]"
                  b" /Matrix [%s] /Resources << /XObject << %s >> >>"
                  % (" ".join("%.6f" % v for v in matrix).encode(), names))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_image_geometry.py OUT.pdf")
    cos30, sin30 = math.cos(math.radians(30)), math.sin(math.radians(30))
    inline = samples(16, 8, 1, 1)
    page = "\n".join([
        "q 72 0 0 48 10 10 cm /Im0 Do Q",            # 300 x 300 ppi
        "q 36 0 0 72 100 10 cm /Im1 Do Q",           # 100 x 40 ppi
        "q 0 72 -72 0 300 10 cm /Im2 Do Q",          # rotated a quarter turn
        "q -72 0 0 -72 400 100 cm /Im3 Do Q",        # flipped both ways
        "q 72 0 0 72 10 400 cm /Im4 Do Q",           # 16-bit grey
        "q 90 0 0 45 100 400 cm /Im5 Do Q",          # run-length CMYK
        "q 100 0 30 80 300 400 cm /Im0 Do Q",        # skewed
        "q /Fm0 Do Q",                               # a form at half scale
        "q 1 0 0 1 200 200 cm /Fm1 Do Q",            # a form rotated 30 degrees
        "q /Fm2 Do Q",                               # a form in a form
        "q 32 0 0 16 10 600 cm BI /W 16 /H 8 /BPC 1 /CS /G ID " + inline.decode("latin-1")
        + "\nEI Q",
        "q 0 20 -10 0 100 600 cm BI /W 4 /H 2 /BPC 8 /CS /RGB /F /AHx ID "
        + samples(4, 2, 3, 8).hex() + ">\nEI Q",
    ])
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 30 0 R] /Count 2 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources"
           b" << /XObject << /Im0 10 0 R /Im1 11 0 R /Im2 12 0 R /Im3 13 0 R /Im4 14 0 R"
           b" /Im5 15 0 R /Fm0 20 0 R /Fm1 21 0 R /Fm2 22 0 R >> >> >>",
        4: stream(page.encode("latin-1")),
        10: image(300, 200, "/DeviceGray", 8),
        11: image(50, 40, "/DeviceCMYK", 8, "hex+flate"),
        12: image(64, 64, "/DeviceRGB", 4, "none"),
        13: image(90, 30, "/DeviceGray", 2),
        14: image(10, 12, "/DeviceGray", 16),
        15: image(45, 15, "/DeviceCMYK", 8, "runlength"),
        20: form("q 100 0 0 100 20 20 cm /Im0 Do Q", [0.5, 0, 0, 0.5, 300, 300], [("Im0", 10)]),
        21: form("q 72 0 0 72 0 0 cm /Im1 Do Q", [cos30, sin30, -sin30, cos30, 0, 0],
                 [("Im1", 11)]),
        22: form("q /Fm0 Do Q q 60 0 0 20 0 0 cm /Im3 Do Q",
                 [0, -2, 2, 0, 50, 700], [("Fm0", 20), ("Im3", 13)]),
    }
    cell = b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30]" \
           b" /XStep 30 /YStep 30 /Resources << /XObject << /Im0 13 0 R /Im1 11 0 R >> >>"
    objects.update({
        30: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 31 0 R /Resources"
            b" << /Pattern << /P0 32 0 R /P1 33 0 R >> /XObject << /Fm0 34 0 R >> >> >>",
        31: stream(b"q 1.5 0 0 1.5 10 10 cm /Pattern cs /P0 scn 0 0 50 50 re f Q\n"
                   b"q /Pattern cs /P1 scn 300 300 60 60 re f Q\n"
                   b"q 0.5 0 0 0.5 0 0 cm /Fm0 Do Q\n"),
        32: stream(b"q 20 0 0 10 5 5 cm /Im0 Do Q", cell + b" /Matrix [2 0 0 3 0 0]"),
        33: stream(b"q 25 0 8 12 0 0 cm /Im1 Do Q",
                   cell + b" /Matrix [%.6f %.6f %.6f %.6f 300 300]" % (cos30, sin30, -sin30, cos30)),
        34: stream(b"/Pattern cs /P0 scn 100 100 40 40 re f", b"/Type /XObject /Subtype /Form"
                   b" /BBox [0 0 1000 1000] /Matrix [2 0 0 1 0 0] /Resources << /Pattern"
                   b" << /P0 32 0 R >> >>"),
    })
    write_pdf(sys.argv[1], objects)


main()
