#!/usr/bin/env python3
# n: 10000
# what: page content repeating `/G0 gs q Q` N times, /G0 an ExtGState in the page resources
import sys

from hostile_pdf import one_page_pdf

n, out = int(sys.argv[1]), sys.argv[2]
content = "0 0 1 rg\n" + "/G0 gs q Q\n" * n + "0 0 100 100 re f\n"
one_page_pdf(out, content, "/ExtGState << /G0 5 0 R >>",
             ["<< /Type /ExtGState /LW 2 /CA 0.5 /ca 0.5 /BM /Multiply >>"])
