#!/usr/bin/env python3
# n: 8000
# what: a page whose content invokes a chain of N form XObjects, each invoking the next
"""Writes a one-page PDF whose page paints form 1, form 1 paints form 2 and
so on to form N, which fills a rectangle. Every form has resources of its own
naming the next form. A walk of the forms without a depth bound recurses N
deep."""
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
        sys.exit("usage: make_form_chain.py N OUT.pdf")
    n = max(1, int(sys.argv[1]))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        b" /Resources << /XObject << /Fm0 5 0 R >> >> >>",
        stream(b"", b"/Fm0 Do\n"),
    ]
    first = len(objects) + 1
    for i in range(n):
        if i + 1 < n:
            resources = b"/Resources << /XObject << /Fm0 %d 0 R >> >>" % (first + i + 1)
            content = b"/Fm0 Do\n"
        else:
            resources = b"/Resources << >>"
            content = b"0 0 1 0 k 0 0 100 100 re f\n"
        objects.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + resources,
                              content))
    with open(sys.argv[2], "wb") as out:
        out.write(pdf(objects))

main()
