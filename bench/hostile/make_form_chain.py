#!/usr/bin/env python3
# n: 8000
# what: a page whose content invokes a chain of N form XObjects, each invoking the next
"""Writes a one-page PDF whose page paints form 1, form 1 paints form 2 and
so on to form N, which fills a rectangle. Every form has resources of its own
naming the next form. A walk of the forms without a depth bound recurses N
deep."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments("make_form_chain.py")
    objects = page_objects(b"/XObject << /Fm0 5 0 R >>", b"/Fm0 Do\n")
    first = len(objects) + 1
    for i in range(n):
        if i + 1 < n:
            resources = b"/Resources << /XObject << /Fm0 %d 0 R >> >>" % (first + i + 1)
            content = b"/Fm0 Do\n"
        else:
            resources = b"/Resources << >>"
            content = b"0 0 1 0 k 0 0 100 100 re f\n"
        objects.append(stream(entries=b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + resources,
                              data=content))
    write_pdf(out, objects)


main()
