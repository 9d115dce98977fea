#!/usr/bin/env python3
# n: 50
# what: N pages, each with resources of its own, all painting one 16-megapixel image
"""Writes a PDF of N pages; each page has a resource dictionary of its own
naming one shared 4096 x 4096 DeviceGray image (16 megapixels, a Flate
stream of about 16 KB). A walk that decodes the image once per resource
dictionary decodes 16 MB N times."""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments("make_shared_image_pages.py")
    side = 4096
    packer = zlib.compressobj(9)
    row = bytes((x * 255 // side) for x in range(side))
    samples = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    image = 3 + 2 * n
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(n))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n,
    ]
    for i in range(n):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents %d 0 R"
                       b" /Resources << /XObject << /Im0 %d 0 R >> >> >>" % (4 + 2 * i, image))
        objects.append(stream(entries=b"", data=b"q 100 0 0 100 0 0 cm /Im0 Do Q\n"))
    objects.append(stream(entries=b"/Type /XObject /Subtype /Image /Width %d /Height %d"
                          b" /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"
                          % (side, side), data=samples))
    write_pdf(out, objects)


main()
