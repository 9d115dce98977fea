#!/usr/bin/env python3
# n: 2000
# what: N stream objects whose Length is wrong and that have neither endstream nor endobj
import sys


def main():
    n = int(sys.argv[1])
    content = b"0 0 1 rg 0 0 10 10 re f\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>"
        b" /Contents 4 0 R /PieceInfo 5 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream\nendobj",
        # Every stream below is reachable, so that a save reads them all.
        b"[" + b" ".join(b"%d 0 R" % (6 + i) for i in range(n)) + b"]\nendobj",
    ]
    # The data of each runs on to the end of the file: nothing ends it.
    objects += [b"<< /Length 999999 >>\nstream\nXX"] * n
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
