#!/usr/bin/env python3
# n: 4
# what: a page painting a 2048 x (N * 512) 8-bit CMYK image whose Height claims 60 000 rows more than its data
"""Writes a one-page PDF painting two CMYK images: one of 2048 x (N * 512)
pixels, 8 bits, Flate-encoded (three different rows repeated),
and one whose Width and Height say 60 000 x 60 000 but whose data holds the
same N * 512 rows of 2048. Measuring ink must cost one pass over the rows
present, in one row of memory: plates of the size the dictionary states
would be 14 GB."""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments("make_cmyk_image_rows.py")
    width, height = 2048, n * 512
    rows = [bytes(((x * 7 + y * 13 + (x >> 3) * c) & 0xFF) for x in range(width) for c in range(4))
            for y in range(3)]
    packer = zlib.compressobj(6)
    data = b"".join(packer.compress(rows[y % 3]) for y in range(height)) + packer.flush()
    objects = page_objects(b"/XObject << /Im0 5 0 R /Im1 6 0 R >>",
                           b"q 100 0 0 100 0 0 cm /Im0 Do Q q 50 0 0 50 0 0 cm /Im1 Do Q\n")
    entries = b"/Type /XObject /Subtype /Image /ColorSpace /DeviceCMYK /BitsPerComponent 8" \
              b" /Filter /FlateDecode"
    objects.append(stream(data, entries + b" /Width %d /Height %d" % (width, height)))
    objects.append(stream(data, entries + b" /Width 60000 /Height 60000"))
    write_pdf(out, objects)


main()
