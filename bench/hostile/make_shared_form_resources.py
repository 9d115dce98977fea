#!/usr/bin/env python3
# n: 2000
# what: one resource dictionary listing N forms, shared by the page and by every form, the forms nested in chains of 16
"""Writes a one-page PDF whose page and N form XObjects all use one resource
dictionary; its XObject entry lists every form and its ExtGState entry one
graphics state. Form k paints a box with "ri" and "gs" and, unless it ends a
chain of 16, form k + 1; the page paints the first form of every chain. So
every form is drawn once and nesting stays shallow, but a fixer that walks a
form's resources every time it meets the form (or every time a dictionary
lists it) walks the N entries N times."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import write_pdf  # noqa: E402

CHAIN = 16


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    n = int(sys.argv[1])
    first = 6
    names = b" ".join(b"/X%d %d 0 R" % (k, first + k) for k in range(n))
    page = b"".join(b"q /X%d Do Q\n" % k for k in range(0, n, CHAIN))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R"
        b" /Contents 4 0 R >>",
        stream(b"", page),
        b"<< /XObject << " + names + b" >> /ExtGState << /G %d 0 R >> >>" % (first + n),
    ]
    for k in range(n):
        body = b"/G gs /Perceptual ri 0 0 1 rg %d 0 1 1 re f\n" % (k % 600)
        if k % CHAIN != CHAIN - 1 and k + 1 < n:
            body += b"q /X%d Do Q\n" % (k + 1)
        objects.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
                              b" /Resources 5 0 R", body))
    objects.append(b"<< /Type /ExtGState /RI /Perceptual /OP true /OPM 1 >>")
    write_pdf(sys.argv[2], objects)


if __name__ == "__main__":
    main()
