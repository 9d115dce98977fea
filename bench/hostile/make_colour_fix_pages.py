#!/usr/bin/env python3
# n: 40
# what: N pages each filling 200 rectangles in RGB and grey and painting its own 64 x 64 RGB and CMYK images
"""Writes an N-page PDF for the colour fix: every page fills 200 rectangles
in DeviceRGB and DeviceGray colours that differ from page to page and
paints two images of its own, a 64 x 64 RGB one and a 64 x 64 CMYK one with
400 % corners. Converting it to CMYK (and reseparating its CMYK images)
must cost one pass per page and per image: the conversion data of the
three device spaces is made once for the whole file."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, stream, write_pdf  # noqa: E402

SIZE = 64


def image(page, components):
    data = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            if components == 4 and x < 8 and y < 8:
                data += b"\xff\xff\xff\xff"
                continue
            t = (x * 4 + y * 2 + page * 7) % 256
            pixel = [t, (255 - t) * 3 // 5, (x * 4) % 256, y * 2][:components]
            data += bytes(pixel)
    space = b"/DeviceCMYK" if components == 4 else b"/DeviceRGB"
    return stream(bytes(data), b"/Type /XObject /Subtype /Image /Width %d /Height %d"
                  b" /BitsPerComponent 8 /ColorSpace %s" % (SIZE, SIZE, space), compress=True)


def content(page):
    out = []
    for i in range(200):
        x, y = (i % 20) * 5, (i // 20) * 5
        v = ((i + page) % 97) / 97.0
        if i % 2:
            out.append("%.3f %.3f %.3f rg %d %d 5 5 re f" % (v, 1 - v, (v * 3) % 1, x, y))
        else:
            out.append("%.3f g %d %d 5 5 re f" % (v, x, y))
    out.append("q 40 0 0 40 0 50 cm /ImR Do Q q 40 0 0 40 50 50 cm /ImC Do Q")
    return ("\n".join(out) + "\n").encode("ascii")


def main():
    n, out = arguments("make_colour_fix_pages.py")
    first_page = 3
    kids = b" ".join(b"%d 0 R" % (first_page + 4 * i) for i in range(n))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n]
    for i in range(n):
        number = first_page + 4 * i
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents %d 0 R"
                       b" /Resources << /XObject << /ImR %d 0 R /ImC %d 0 R >> >> >>"
                       % (number + 1, number + 2, number + 3))
        objects.append(stream(content(i), compress=True))
        objects.append(image(i, 3))
        objects.append(image(i, 4))
    write_pdf(out, objects)


main()
