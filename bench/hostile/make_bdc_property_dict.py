#!/usr/bin/env python3
# n: 20000
# what: one page with a BDC whose inline property dictionary has N keys in descending order
import sys


def write_pdf(path, content, resources):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
        + resources + b" /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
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
    # Descending keys: each new key sorts before every key already read.
    keys = b" ".join(b"/K%08d %d" % (n - i, i) for i in range(n))
    content = b"/Span << " + keys + b" >> BDC\n0 0 10 10 re f\nEMC\n"
    write_pdf(sys.argv[2], content, b"<< >>")


if __name__ == "__main__":
    main()
