#!/usr/bin/env python3
# n: 80000
# what: N numbered comment keys of the information dictionary, each followed by a key of another name
# program: pdf-postprocess {pdf} {out} --no-thumbnails
# beside: mutool info {pdf}
"""The current comment block of the information dictionary in N short keys,
with a key of another name after each. Post-processing replaces the block:
removing the keys one at a time moves the entries after each one."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_pdf  # noqa: E402


def main():
    n, out = hostile_pdf.arguments(sys.argv[0])
    entries = " ".join("/MRVLcomment%d (line %d) /Other%d %d" % (i + 1, i, i, i) for i in range(n))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Title (many keys) " + entries + " >>",
    ]
    hostile_pdf.write_pdf(out, objects, trailer_keys=b"/Root 1 0 R /Info 4 0 R")


if __name__ == "__main__":
    main()
