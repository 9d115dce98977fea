#!/usr/bin/env python3
# n: 20000
# what: a page whose PieceInfo dictionary object has N keys in descending order, every other one null
import sys


def write_pdf(path, objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    n = int(sys.argv[1])
    content = b"0 0 1 rg 0 0 10 10 re f\n"
    # Descending keys: each new key sorts before every key already read; the
    # null values go when the dictionary is compacted on saving.
    keys = b" ".join(b"/K%08d %s" % (n - i, b"null" if i % 2 else b"%d" % i) for i in range(n))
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
