#!/usr/bin/env python3
# n: 20000
# what: one `/OC <<...>> BDC ... EMC` whose inline property dictionary has N distinct keys, in descending order
import sys

from hostile_pdf import one_page_pdf

n, out = int(sys.argv[1]), sys.argv[2]
# Descending names: a dictionary kept sorted by insertion moves every key
# already read for each new one.
keys = " ".join("/K%07d %d" % (i, i) for i in reversed(range(n)))
content = "/OC << %s >> BDC\n0 0 1 rg 0 0 100 100 re f\nEMC\n" % keys
one_page_pdf(out, content)
