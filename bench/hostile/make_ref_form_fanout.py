#!/usr/bin/env python3
# n: 12
# what: a chain of N reference form XObjects (/Ref), each invoking the next twice, beside N PostScript XObjects
"""Writes a one-page PDF whose page paints form 1 and N PostScript
XObjects; form k carries a /Ref entry, paints a box and form k + 1 twice,
so marking the items under a reference form without a bound visits 2^N
boxes, and every PostScript XObject joins one document-level record."""
import sys

from hostile_pdf import one_page_pdf

n, out = int(sys.argv[1]), sys.argv[2]
extra = []
first_ps = 5 + n + 1
for k in range(n):
    obj = 5 + k
    if k + 1 < n:
        content = "0 0 5 5 re f /F1 Do /F1 Do"
        resources = "/Resources << /XObject << /F1 %d 0 R >> >>" % (obj + 1)
    else:
        content, resources = "0 0 5 5 re f", ""
    extra.append("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] %s"
                 " /Ref << /F (other.pdf) /Page 0 >> /Length %d >>\n"
                 "stream\n%s\nendstream" % (resources, len(content), content))
# The file's own spare object keeps the numbering of the PostScript objects
# after the forms.
extra.append("null")
names, paints = [], []
for k in range(n):
    body = "%% PostScript %d\n" % k
    extra.append("<< /Type /XObject /Subtype /PS /Length %d >>\nstream\n%s\nendstream"
                 % (len(body), body))
    names.append("/P%d %d 0 R" % (k, first_ps + k))
    paints.append("/P%d Do" % k)
one_page_pdf(out, "/F1 Do " + " ".join(paints),
             "/XObject << /F1 5 0 R %s >>" % " ".join(names), extra)
