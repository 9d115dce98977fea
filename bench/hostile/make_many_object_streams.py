#!/usr/bin/env python3
# n: 10000
# what: N object streams of one object each, all objects named by the page's resources
"""N small object streams, each holding one form XObject dictionary, and a
page whose resources name every one of them. Every decoded stream fits the
object-stream cache; a cache that is searched from one end for every object
read costs N^2."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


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
    in_stream = {first_member + k: (first_stream + k, 0) for k in range(n)}
    pdf.write_with_xref_stream(sys.argv[2], plain, in_stream)


if __name__ == "__main__":
    main()
