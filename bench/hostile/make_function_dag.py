#!/usr/bin/env python3
# n: 3
# what: a Separation whose tint transform is 12 levels of stitching functions, each naming the next N times
"""Writes a one-page PDF whose page fills a rectangle in a Separation colour
space. Its tint transform is a chain of 12 stitching functions; every level
lists the next level N times in its Functions array, so a reader that builds
each reference anew builds N^12 functions from a file of 12 * N references."""
import sys

LEVELS = 12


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
        sys.exit("usage: make_function_dag.py N OUT.pdf")
    n = max(1, int(sys.argv[1]))
    content = b"/CS0 cs 0.5 scn 0 0 100 100 re f\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        b" /Resources << /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 5 0 R] >> >> >>",
        stream(b"", content),
    ]
    first = len(objects) + 1
    bounds = b" ".join(b"%g" % ((i + 1) / n) for i in range(n - 1))
    encode = b" ".join(b"0 1" for _ in range(n))
    for level in range(LEVELS):
        sub = b"%d 0 R" % (first + level + 1)
        objects.append(b"<< /FunctionType 3 /Domain [0 1] /Functions [" +
                       b" ".join(sub for _ in range(n)) + b"] /Bounds [" + bounds +
                       b"] /Encode [" + encode + b"] >>")
    objects.append(b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>")
    with open(sys.argv[2], "wb") as out:
        out.write(pdf(objects))


main()
