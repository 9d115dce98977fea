#!/usr/bin/env python3
# n: 250
# what: N pages sharing one resource dictionary of 400 Separation colour spaces
"""Writes a PDF of N pages whose pages all name one resource dictionary with
400 Separation spaces over one shared tint transform. Every page uses every
space (the analysis counts uses per page), so the work is N x 400 uses of
records that are the same on every page: each must cost a look-up, not a
rebuilt colour space or record."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, stream, write_pdf  # noqa: E402

SPACES = 400


def main():
    n, out = arguments("make_shared_colour_resources.py")
    kids = b" ".join(b"%d 0 R" % (6 + i) for i in range(n))
    spaces = b" ".join(b"/C%d [/Separation /Spot%d /DeviceCMYK 4 0 R]" % (i, i)
                       for i in range(SPACES))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n,
        b"<< /ColorSpace << " + spaces + b" >> >>",
        b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.91 0.76 0] /N 1 >>",
        stream(b"/C0 cs 1 scn 0 0 10 10 re f"),
    ]
    for _ in range(n):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R"
                       b" /Resources 3 0 R >>")
    write_pdf(out, objects)


main()
