#!/usr/bin/env python3
"""Small PDFs for the colour fixer, written in raw PDF syntax.

write(outdir) writes every file and answers their names:
  colour_mixed.pdf       one page painting in DeviceRGB, DeviceGray, CalRGB,
                         Lab, ICCBased RGB, a spot colour, DeviceCMYK and an
                         RGB image
  colour_reseparate.pdf  three pages; the third shows Im0, a CMYK image whose
                         darkest pixels carry 400 % ink
The ICC profiles embedded are Ghostscript's (libgs-common).
"""

import os
import sys
import zlib
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pdf import pdf as build_pdf, write_all  # noqa: E402

GS_ICC = "/usr/share/color/icc/ghostscript/"




def stream(dictionary, data, compress=True):
    if isinstance(data, str):
        data = data.encode("latin-1")
    if compress:
        data = zlib.compress(data)
        dictionary += " /Filter /FlateDecode"
    return b"<< " + dictionary.encode("latin-1") + b" /Length %d >>\nstream\n" % len(
        data) + data + b"\nendstream"


def icc_stream(name, n):
    with open(GS_ICC + name, "rb") as f:
        return stream("/N %d" % n, f.read())


def rgb_image(size=16):
    samples = bytearray()
    for y in range(size):
        for x in range(size):
            samples += bytes([x * 255 // (size - 1), y * 255 // (size - 1),
                              255 - x * 128 // (size - 1)])
    return stream("/Type /XObject /Subtype /Image /Width %d /Height %d "
                  "/BitsPerComponent 8 /ColorSpace /DeviceRGB" % (size, size), samples)


def heavy_cmyk_image(size=32):
    """A CMYK gradient within what a press prints, whose lower-left corner
    (a sixteenth of the image) is 400 % black."""
    samples = bytearray()
    for y in range(size):
        for x in range(size):
            if x < size // 4 and y < size // 4:
                samples += bytes([255, 255, 255, 255])
            else:
                t = (x + y) * 255 // (2 * size - 2)
                samples += bytes([t * 150 // 255, (255 - t) * 150 // 255,
                                  x * 150 // (size - 1), t * 100 // 255])
    return stream("/Type /XObject /Subtype /Image /Width %d /Height %d "
                  "/BitsPerComponent 8 /ColorSpace /DeviceCMYK" % (size, size), samples)


def colour_mixed():
    content = (
        "1 0 0 rg 10 10 80 80 re f 0 0 1 RG 4 w 0 0 m 300 300 l S\n"
        "0.4 g 100 10 80 80 re f\n"
        "/CS0 cs 0.2 0.6 0.3 sc 190 10 80 80 re f\n"
        "/CS1 cs 60 20 -30 sc 10 100 80 80 re f\n"
        "/CS2 cs 0.9 0.5 0.1 sc 100 100 80 80 re f\n"
        "/CS3 cs 0.7 scn 190 100 80 80 re f\n"
        "0.1 0.2 0.3 0.4 k 10 190 80 80 re f\n"
        "q 80 0 0 80 100 190 cm /Im0 Do Q\n")
    return build_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R"
        " /Resources << /XObject << /Im0 5 0 R >> /ColorSpace <<"
        " /CS0 [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]"
        " /CS1 [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]"
        " /CS2 [/ICCBased 6 0 R]"
        " /CS3 [/Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1]"
        " /C0 [0 0 0 0] /C1 [0 0.6 1 0] /N 1 >>] >> >> >>",
        stream("", content),
        rgb_image(),
        icc_stream("default_rgb.icc", 3),
    ])


def colour_reseparate():
    fill = stream("", "0 0 0 1 k 10 10 50 50 re f\n")
    return build_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R"
        " /Resources << /XObject << /Im0 8 0 R >> >> >>",
        fill,
        stream("", "q 160 0 0 160 20 20 cm /Im0 Do Q\n"),
        heavy_cmyk_image(),
    ])


FIXTURES = {
    "colour_mixed.pdf": colour_mixed,
    "colour_reseparate.pdf": colour_reseparate,
}


def write(outdir):
    return write_all(outdir, FIXTURES)


if __name__ == "__main__":
    print("\n".join(write(sys.argv[1] if len(sys.argv) > 1 else ".")))
