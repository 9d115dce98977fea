#!/usr/bin/env python3
# n: 8
# what: a page painted in a DeviceN space of N colorants whose tint transform is a calculator function of N inputs
"""Writes a one-page PDF whose page fills a rectangle in a DeviceN colour
space of N colorants over DeviceRGB; the tint transform adds the tints up. A
converter that resamples the tint transform on a grid of at least two
samples per input evaluates 2^N points or more."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments("make_devicen_inputs.py")
    names = b" ".join(b"/Ink%d" % i for i in range(n))
    tints = b" ".join(b"0.5" for _ in range(n))
    program = b"{" + b" add" * (n - 1) + b" dup dup }"
    objects = page_objects(b"/ColorSpace << /CS0 [/DeviceN [" + names + b"] /DeviceRGB 5 0 R] >>",
                       b"/CS0 cs " + tints + b" scn 0 0 100 100 re f\n")
    objects.append(stream(entries=b"/FunctionType 4 /Domain [" + b" ".join(b"0 1" for _ in range(n)) +
                          b"] /Range [0 1 0 1 0 1]", data=program))
    write_pdf(out, objects)


main()
