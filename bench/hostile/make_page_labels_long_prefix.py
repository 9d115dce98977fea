#!/usr/bin/env python3
# n: 20000
# what: N pages under one page-label range whose prefix is 50 KB long
# program: pdf-postprocess {pdf} {out} --no-thumbnails
# beside: mutool info {pdf}
"""Page labels whose one range carries a prefix of 50 KB over all N pages.
Every label repeats the prefix: labels made for all pages at once hold
N times 50 KB. The pages share one content stream."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_pdf  # noqa: E402


def main():
    n, out = hostile_pdf.arguments(sys.argv[0])
    first_page = 4
    kids = " ".join("%d 0 R" % (first_page + i) for i in range(n))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /D /P (%s) >>] >> >>"
        % ("L" * 50000),
        "<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 200 200] >>" % (kids, n),
        hostile_pdf.stream(b"0 0 10 10 re f", compress=True),
    ]
    objects += ["<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>"] * n
    hostile_pdf.write_pdf(out, objects)


if __name__ == "__main__":
    main()
