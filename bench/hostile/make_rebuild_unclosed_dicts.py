#!/usr/bin/env python3
# n: 20000
# what: a file without cross-reference data whose N objects are dictionaries left open
"""A damaged file (no cross-reference section, no startxref) with a sound
catalog, page tree and page, followed by N objects whose dictionaries are
never closed. Opening it means a rebuild by scan; a rebuild that reads ahead
a fixed number of tokens behind every header rereads the following objects
thousands of times."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    }
    out = pdf.header(b"1.5")
    for number in sorted(objects):
        out += pdf.obj(number, objects[number])
    for k in range(n):
        out += b"%d 0 obj\n<< /Type /XObject /A [%d 0 R\n" % (10 + k, k)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\n%%%%EOF\n" % (10 + n)
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
