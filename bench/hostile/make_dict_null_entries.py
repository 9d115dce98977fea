#!/usr/bin/env python3
# n: 50000
# what: a page whose resource dictionary has N entries, all null, keys in descending order
"""A resource dictionary of N entries whose keys come in descending order
and whose values are all null. Reading it inserts every key before all the
others; writing the document drops the null entries. A dictionary that
moves its later entries for each insertion or removal costs N^2."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    entries = b" ".join(b"/K%09d null" % k for k in range(n, 0, -1))
    pdf.write_pdf(sys.argv[2], {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
           b" /Resources << /Properties << %s >> >> >>" % entries,
    }, version=b"1.5")


if __name__ == "__main__":
    main()
