#!/usr/bin/env python3
# n: 4
# what: a page painting an N-megapixel 8-bit Separation image whose tint transform is a 2,000-operator calculator function
"""Writes a one-page PDF painting a 1024 x (N * 1024) 8-bit image in a
Separation colour space over DeviceCMYK. The tint transform is a calculator
function of 2,000 operators. The image holds 256 distinct tints: a converter
that evaluates the tint transform once per pixel does N million evaluations
instead of 256."""
import sys
import zlib


def pdf(objects):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_separation_image.py N OUT.pdf")
    n = max(1, int(sys.argv[1]))
    width, height = 1024, n * 1024
    packer = zlib.compressobj(9)
    row = bytes((x * 255 // (width - 1)) for x in range(width))
    samples = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    program = b"{" + b" dup 0.5 mul exch pop" * 500 + b" dup dup 0 }"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        b" /Resources << /XObject << /Im0 5 0 R >> >> >>",
        stream(b"", b"q 100 0 0 100 0 0 cm /Im0 Do Q\n"),
        stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d"
               b" /ColorSpace [/Separation /Spot /DeviceCMYK 6 0 R] /BitsPerComponent 8"
               b" /Filter /FlateDecode" % (width, height), samples),
        stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", program),
    ]
    with open(sys.argv[2], "wb") as out:
        out.write(pdf(objects))


main()
