#!/usr/bin/env python3
"""Fixtures of the overprint and rich-black fixes, written in raw PDF syntax.

write(outdir) writes the files and answers their names:
  overprint-white.pdf  a cyan page; over it, under an ExtGState that sets
                       overprint on for stroke and fill with mode 1, a white
                       CMYK square (left), the same square filled with its
                       path also set as clip (right), and a white stroked
                       line along the top; each vanishes while it overprints.
  overprint-form.pdf   the page sets overprint on through its own ExtGState
                       and paints a form whose resources have no ExtGState
                       dictionary; the form fills a white square.
  rich-black.pdf       two CMYK fills at full black: "0.5 0.6 0.7 1 k" and,
                       through /DeviceCMYK cs, "0.8 0.8 0.8 1 sc"; and one
                       "0.2 0.2 0.2 0.99 k" that is not at full black.

Run as a script: overprint_fixtures.py OUTDIR
"""
import os
import sys


def _pdf(objects):
    """A PDF file from object bodies numbered from 1 (1 is the catalog)."""
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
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


def _stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def _page(resources, content, extra=()):
    """Catalog, pages, a 200 x 100 page with the resources, its content,
    then the extra objects (numbered from 5)."""
    return _pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources "
        + resources + b" /Contents 4 0 R >>",
        _stream(b"", content),
    ] + list(extra))


OVERPRINT_STATE = b"<< /Type /ExtGState /OP true /op true /OPM 1 >>"


def overprint_white():
    content = b"\n".join([
        b"1 0 0 0 k 0 0 200 100 re f",
        b"/GSop gs",
        b"0 0 0 0 k 20 20 60 60 re f",
        b"q 120 20 60 60 re W f Q",
        b"0 0 0 0 K 6 w 10 92 m 190 92 l S",
    ])
    return _page(b"<< /ExtGState << /GSop 5 0 R >> >>", content, [OVERPRINT_STATE])


def overprint_form():
    content = b"1 0 0 0 k 0 0 200 100 re f /GSop gs /Fm1 Do"
    form = _stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << >>",
                   b"0 0 0 0 k 70 20 60 60 re f")
    return _page(b"<< /ExtGState << /GSop 5 0 R >> /XObject << /Fm1 6 0 R >> >>", content,
                 [OVERPRINT_STATE, form])


def rich_black():
    content = b"\n".join([
        b"0.5 0.6 0.7 1 k 0 0 60 100 re f",
        b"/DeviceCMYK cs 0.8 0.8 0.8 1 sc 70 0 60 100 re f",
        b"0.2 0.2 0.2 0.99 k 140 0 60 100 re f",
    ])
    return _page(b"<< >>", content)


FIXTURES = {
    "overprint-white.pdf": overprint_white,
    "overprint-form.pdf": overprint_form,
    "rich-black.pdf": rich_black,
}


def write(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, make in FIXTURES.items():
        with open(os.path.join(outdir, name), "wb") as out:
            out.write(make())
    return sorted(FIXTURES)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: overprint_fixtures.py OUTDIR")
    for written in write(sys.argv[1]):
        print(written)
