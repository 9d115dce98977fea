#!/usr/bin/env python3
# n: 20000
# what: a page whose PieceInfo dictionary object has N keys in descending order, every other one null
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import write_pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    # Descending keys: each new key sorts before every key already read; the
    # null values go when the dictionary is compacted on saving.
    keys = b" ".join(b"/K%08d %s" % (n - i, b"null" if i % 2 else b"%d" % i) for i in range(n))
    content = b"0 0 1 rg 0 0 10 10 re f\n"
    write_pdf(sys.argv[2], [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>"
        b" /Contents 4 0 R /PieceInfo 5 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< " + keys + b" >>",
    ])


if __name__ == "__main__":
    main()
