#!/usr/bin/env python3
# n: 64
# what: a Separation whose tint transform is a calculator function of N MB of program text, Flate-compressed to about N KB
"""Writes a one-page PDF whose page fills a rectangle in a Separation colour
space. Its tint transform is a PostScript calculator function whose program
is "{", N megabytes of spaces and "dup dup dup }", compressed with Flate: a
reader that copies the whole decoded program holds N MB for a file of about
N KB."""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments("make_calculator_bomb.py")
    packer = zlib.compressobj(9)
    program = packer.compress(b"{")
    spaces = b" " * (1 << 20)
    for _ in range(n):
        program += packer.compress(spaces)
    program += packer.compress(b"dup dup dup }") + packer.flush()
    objects = page_objects(b"/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 5 0 R] >>",
                       b"/CS0 cs 0.5 scn 0 0 100 100 re f\n")
    objects.append(
        stream(entries=b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Filter /FlateDecode",
               data=program))
    write_pdf(out, objects)


main()
