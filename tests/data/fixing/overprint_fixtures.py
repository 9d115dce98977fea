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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pdf import pdf, stream, write_all  # noqa: E402


def _page(resources, content, extra=()):
    """Catalog, pages, a 200 x 100 page with the resources, its content,
    then the extra objects (numbered from 5)."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources "
        + resources + b" /Contents 4 0 R >>",
        stream(b"", content),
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
    form = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << >>",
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
    return write_all(outdir, FIXTURES)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: overprint_fixtures.py OUTDIR")
    for written in write(sys.argv[1]):
        print(written)
