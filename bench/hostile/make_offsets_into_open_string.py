#!/usr/bin/env python3
# n: 2000
# what: N cross-reference entries whose offsets all lead into one string left open, all reachable
"""The cross-reference section places N objects at the same offset, inside a
literal string that is never closed and runs to the end of the file, and
the catalog refers to all of them, so a save reaches each one. A reader
that looks for each object's header with its tokenizer runs through the
rest of the file for each object."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    first = 10
    refs = b" ".join(b"%d 0 R" % k for k in range(first, first + n))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Extra [%s] >>" % refs,
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    }
    out = pdf.header(b"1.5")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += pdf.obj(number, objects[number])
    # A string left open: each line opens one more parenthesis.
    string_at = len(out)
    out += b"(" + b"".join(b"line %d ( text\n" % k for k in range(n))
    for k in range(first, first + n):
        offsets[k] = string_at
    xref_at = len(out)
    out += pdf.classic_section(offsets, first + n, b"/Root 1 0 R")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
