#!/usr/bin/env python3
# n: 4
# what: a page painting an N-megapixel 8-bit Separation image whose tint transform is a 2,000-operator calculator function
"""Writes a one-page PDF painting a 1024 x (N * 1024) 8-bit image in a
Separation colour space over DeviceCMYK. The tint transform is a calculator
function of 2,000 operators. The image holds 256 distinct tints: a converter
that evaluates the tint transform once per pixel does N million evaluations
instead of 256."""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments("make_separation_image.py")
    width, height = 1024, n * 1024
    packer = zlib.compressobj(9)
    row = bytes((x * 255 // (width - 1)) for x in range(width))
    samples = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    program = b"{" + b" dup 0.5 mul exch pop" * 500 + b" dup dup 0 }"
    objects = page_objects(b"/XObject << /Im0 5 0 R >>", b"q 100 0 0 100 0 0 cm /Im0 Do Q\n")
    objects.append(stream(entries=b"/Type /XObject /Subtype /Image /Width %d /Height %d"
                          b" /ColorSpace [/Separation /Spot /DeviceCMYK 6 0 R] /BitsPerComponent 8"
                          b" /Filter /FlateDecode" % (width, height), data=samples))
    objects.append(stream(entries=b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", data=program))
    write_pdf(out, objects)


main()
