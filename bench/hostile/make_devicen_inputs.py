#!/usr/bin/env python3
# n: 8
# what: a page painted in a DeviceN space of N colorants whose tint transform is a calculator function of N inputs
"""Writes a one-page PDF whose page fills a rectangle in a DeviceN colour
space of N colorants over DeviceRGB; the tint transform adds the tints up. A
converter that resamples the tint transform on a grid of at least two
samples per input evaluates 2^N points or more."""
import sys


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
        sys.exit("usage: make_devicen_inputs.py N OUT.pdf")
    n = max(1, int(sys.argv[1]))
    names = b" ".join(b"/Ink%d" % i for i in range(n))
    tints = b" ".join(b"0.5" for _ in range(n))
    content = b"/CS0 cs " + tints + b" scn 0 0 100 100 re f\n"
    program = b"{" + b" add" * (n - 1) + b" dup dup }"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        b" /Resources << /ColorSpace << /CS0 [/DeviceN [" + names +
        b"] /DeviceRGB 5 0 R] >> >> >>",
        stream(b"", content),
        stream(b"/FunctionType 4 /Domain [" + b" ".join(b"0 1" for _ in range(n)) +
               b"] /Range [0 1 0 1 0 1]", program),
    ]
    with open(sys.argv[2], "wb") as out:
        out.write(pdf(objects))

main()
