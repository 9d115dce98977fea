#!/usr/bin/env python3
# n: 12
# what: a chain of N form XObjects, each painting a box and invoking the next twice (2^N draws)
"""Writes a one-page PDF whose page paints form 1; form k paints a box and
form k + 1 twice, so a walk that follows every Do without a bound paints
2^N boxes."""
import sys

from hostile_pdf import one_page_pdf

n, out = int(sys.argv[1]), sys.argv[2]
extra = []
for k in range(n):
    obj = 5 + k
    if k + 1 < n:
        content = "0 0 5 5 re f /F1 Do /F1 Do"
        resources = "/Resources << /XObject << /F1 %d 0 R >> >>" % (obj + 1)
    else:
        content, resources = "0 0 5 5 re f", ""
    extra.append("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] %s /Length %d >>\n"
                 "stream\n%s\nendstream" % (resources, len(content), content))
one_page_pdf(out, "/F1 Do", "/XObject << /F1 5 0 R >>", extra)
