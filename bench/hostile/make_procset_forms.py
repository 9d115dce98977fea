#!/usr/bin/env python3
# n: 2000
# what: one page whose resources have a ProcSet of N names and N forms without resources, each drawn once
"""One page whose resource dictionary holds a ProcSet array of N names and
an XObject dictionary of N forms without resources of their own; the page
draws each form once, so every form is read with the page's resources. A
reader that goes through the ProcSet array each time it reads those
resources costs N^2."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import arguments, page_objects, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    procset = b"[" + b" ".join([b"/PDF", b"/Text", b"/ImageB", b"/ImageC"] * (n // 4 + 1)) + b"]"
    forms = b" ".join(b"/F%d %d 0 R" % (k, 5 + k) for k in range(n))
    content = b"".join(b"/F%d Do\n" % k for k in range(n))
    objects = page_objects(b"/ProcSet " + procset + b" /XObject << " + forms + b" >>", content)
    for k in range(n):
        objects.append(stream(b"0 0 1 1 re f\n", b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]"))
    write_pdf(out, objects)


if __name__ == "__main__":
    main()
