#!/usr/bin/env python3
# n: 2000
# what: one object whose array is never closed, referred to N times by a page's resources
"""Object 4 is an array left open that runs through the N lines after it to
the end of the file, so it can never be read; the page's resources name it
N times. A reader that does not remember the failed read parses the rest of
the file once per name."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    names = b" ".join(b"/X%d 4 0 R" % k for k in range(n))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
           b" /Resources << /XObject << %s >> >> >>" % names,
    }
    out = pdf.header(b"1.5")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += pdf.obj(number, objects[number])
    offsets[4] = len(out)
    out += b"4 0 obj\n[" + b"".join(b"%d 0 R endobj\n" % k for k in range(n))
    xref_at = len(out)
    out += pdf.classic_section(offsets, 5, b"/Root 1 0 R")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
