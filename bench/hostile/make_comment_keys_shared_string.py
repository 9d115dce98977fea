#!/usr/bin/env python3
# n: 4000
# what: N numbered comment keys of the information dictionary that all name one 1 MB string
# program: pdf-postprocess {pdf} {out} --no-thumbnails
# beside: mutool info {pdf}
"""The current comment block of the information dictionary: keys
MRVLcomment1 to MRVLcommentN all refer to one string object of 1 MB. A
reader that copies the string once per key holds N megabytes."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_pdf  # noqa: E402


def main():
    n, out = hostile_pdf.arguments(sys.argv[0])
    keys = " ".join("/MRVLcomment%d 5 0 R" % (i + 1) for i in range(n))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Title (keys) " + keys + " >>",
        "(" + "c" * (1 << 20) + ")",
    ]
    hostile_pdf.write_pdf(out, objects, trailer_keys=b"/Root 1 0 R /Info 4 0 R")


if __name__ == "__main__":
    main()
