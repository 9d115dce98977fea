#!/usr/bin/env python3
# n: 4000
# what: an information dictionary whose comment history lists one 1 MB block N times
# program: pdf-postprocess {pdf} {out} --no-thumbnails
# beside: mutool info {pdf}
"""The comment history of the information dictionary: its array lists the
same block object (1000 lines of 1 KB) N times. A reader that decodes the
block once per listing holds N copies of it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_pdf  # noqa: E402


def main():
    n, out = hostile_pdf.arguments(sys.argv[0])
    line = "%MVSharedData: " + "x" * 1009
    block = "[" + " ".join("(%s)" % line for _ in range(1000)) + "]"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Title (history) /MRVLcomment1 (%ZVNBeginComments: 2 1.0.0.0/Linux 7)"
        " /MRVLPreviousComments [" + " ".join(["5 0 R"] * n) + "] >>",
        block,
    ]
    hostile_pdf.write_pdf(out, objects, trailer_keys=b"/Root 1 0 R /Info 4 0 R")


if __name__ == "__main__":
    main()
