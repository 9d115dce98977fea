#!/usr/bin/env python3
# n: 10000
# what: N object streams of one object each, all objects named by the page's resources
"""N small object streams, each holding one form XObject dictionary, and a
page whose resources name every one of them. Every decoded stream fits the
object-stream cache; a cache that is searched from one end for every object
read costs N^2."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import doc_layer_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    first_stream = 10
    first_member = first_stream + n
    names = b" ".join(b"/X%d %d 0 R" % (k, first_member + k) for k in range(n))
    plain = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
           b" /Resources << /Font << %s >> >> >>" % names,
    }
    for k in range(n):
        member = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
        head = b"%d 0 " % (first_member + k)
        data = head + member
        plain[first_stream + k] = (b"<< /Type /ObjStm /N 1 /First %d /Length %d >>\nstream\n" % (
            len(head), len(data))) + data + b"\nendstream"
    out = pdf.header()
    offsets = {}
    for number in sorted(plain):
        offsets[number] = len(out)
        out += pdf.obj(number, plain[number])
    size = first_member + n
    xref_number = size
    xref_at = len(out)
    offsets[xref_number] = xref_at
    rows = bytearray()
    for number in range(size + 1):
        if number in offsets:
            rows += bytes([1]) + offsets[number].to_bytes(4, "big") + b"\0\0"
        elif number >= first_member:
            stream = first_stream + (number - first_member)
            rows += bytes([2]) + stream.to_bytes(4, "big") + b"\0\0"
        else:
            rows += bytes([0]) + b"\0\0\0\0" + b"\xff\xff"
    out += pdf.obj(xref_number, b"<< /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R /Length %d >>"
                   b"\nstream\n" % (size + 1, len(rows)) + bytes(rows) + b"\nendstream")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
