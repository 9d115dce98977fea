#!/usr/bin/env python3
# n: 16000
# what: the long Tj file of make_long_text_show.py through every fix (check, outlines, save, check again)
# program: pdf-fix {pdf} {out}/fixed.pdf --all
# beside: gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dNoOutputFonts -o {out}/gs.pdf {pdf}
"""Writes the same file as make_long_text_show.py: one Tj of N characters
in an embedded Type 1 font. The benchmark runs it through pdf-fix --all,
whose text-to-outlines fix writes a path for every glyph and whose checks
render the page before and after, beside Ghostscript turning the same text
into outlines (pdfwrite with -dNoOutputFonts).

usage: make_long_text_show_fixed.py N OUT.pdf"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_long_text_show  # noqa: E402

if __name__ == "__main__":
    make_long_text_show.main()
