#!/usr/bin/env python3
# n: 64
# what: a Separation whose tint transform is a calculator function of N MB of program text, Flate-compressed to about N KB
"""Writes a one-page PDF whose page fills a rectangle in a Separation colour
space. Its tint transform is a PostScript calculator function whose program
is "{", N megabytes of spaces and "dup dup dup }", compressed with Flate: a
reader that copies the whole decoded program holds N MB for a file of about
N KB."""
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
        sys.exit("usage: make_calculator_bomb.py N OUT.pdf")
    n = max(1, int(sys.argv[1]))
    content = b"/CS0 cs 0.5 scn 0 0 100 100 re f\n"
    packer = zlib.compressobj(9)
    program = packer.compress(b"{")
    spaces = b" " * (1 << 20)
    for _ in range(n):
        program += packer.compress(spaces)
    program += packer.compress(b"dup dup dup }") + packer.flush()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        b" /Resources << /ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 5 0 R] >> >> >>",
        stream(b"", content),
        stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Filter /FlateDecode",
               program),
    ]
    with open(sys.argv[2], "wb") as out:
        out.write(pdf(objects))


main()
