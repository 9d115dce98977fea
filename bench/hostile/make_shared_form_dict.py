#!/usr/bin/env python3
# n: 500
# what: N pages, each with resources of its own whose XObject entry is one shared dictionary of N forms
"""N pages; each page's resource dictionary is its own (with a Separation
colour space that the colour conversion filters away) but names one shared
XObject dictionary of N forms without resources. A filter that goes through
the shared dictionary's entries for each resource dictionary costs N^2."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import arguments, stream, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    xobjects = 3 + 2 * n
    first_form = xobjects + 1
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(n))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n,
    ]
    spot = (b"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1]"
            b" /C0 [0 0 0 0] /C1 [0 0.5 1 0] /N 1 >>]")
    for i in range(n):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents %d 0 R"
                       b" /Resources << /XObject %d 0 R /ColorSpace << /Sp %s >> >> >>"
                       % (4 + 2 * i, xobjects, spot))
        objects.append(stream(b"/F%d Do\n" % i))
    objects.append(b"<< " + b" ".join(b"/F%d %d 0 R" % (k, first_form + k) for k in range(n))
                   + b" >>")
    for k in range(n):
        objects.append(stream(b"0 0 1 1 re f\n", b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]"))
    write_pdf(out, objects)


if __name__ == "__main__":
    main()
