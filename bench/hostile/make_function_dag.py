#!/usr/bin/env python3
# n: 3
# what: a Separation whose tint transform is 12 levels of stitching functions, each naming the next N times
"""Writes a one-page PDF whose page fills a rectangle in a Separation colour
space. Its tint transform is a chain of 12 stitching functions; every level
lists the next level N times in its Functions array, so a reader that builds
each reference anew builds N^12 functions from a file of 12 * N references."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


LEVELS = 12


def main():
    n, out = arguments("make_function_dag.py")
    objects = page_objects(b"/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 5 0 R] >>",
                       b"/CS0 cs 0.5 scn 0 0 100 100 re f\n")
    first = len(objects) + 1
    bounds = b" ".join(b"%g" % ((i + 1) / n) for i in range(n - 1))
    encode = b" ".join(b"0 1" for _ in range(n))
    for level in range(LEVELS):
        sub = b"%d 0 R" % (first + level + 1)
        objects.append(b"<< /FunctionType 3 /Domain [0 1] /Functions [" +
                       b" ".join(sub for _ in range(n)) + b"] /Bounds [" + bounds +
                       b"] /Encode [" + encode + b"] >>")
    objects.append(b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>")
    write_pdf(out, objects)


main()
