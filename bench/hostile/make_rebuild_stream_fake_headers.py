#!/usr/bin/env python3
# n: 20000
# what: a file whose offsets are all 3 bytes off, with N content streams of right Length holding object headers
# beside: qpdf --check {pdf}
"""A one-page file whose cross-reference entries all point 3 bytes beside
their objects, so that opening it scans the file for object headers. The
page draws N content streams whose Length is right; the data of each holds,
at line starts inside a string and in a comment after "endobj", the headers
of the page and of other objects followed by a dictionary. Every other
stream gives its Length by reference to one integer object shared by all.
A scan that passes over such data whole takes none of those headers; one
that reads each stream's dictionary again for every header inside it, or
that reads the shared Length object once per stream, costs more than the
file's size."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n, path = pdf.arguments(sys.argv[0])
    first = 10
    length_number = first + n
    data = (b"BT /F1 12 Tf 10 10 Td (a\n3 0 obj << /Type /Font >>\n%d 0 obj << /Length 1 >>\n"
            b") Tj ET\n%% endobj 3 0 obj << /Type /Font >>\n0 0 m 10 10 l S" % (first + 1))
    contents = b" ".join(b"%d 0 R" % k for k in range(first, first + n))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << /Font << /F1 "
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents [%s] >>"
           % contents,
        length_number: b"%d" % len(data),
    }
    for k in range(first, first + n):
        length = b"%d 0 R" % length_number if k % 2 else b"%d" % len(data)
        objects[k] = b"<< /Length %s >>\nstream\n" % length + data + b"\nendstream"
    out = pdf.header(b"1.4")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out) + 3
        out += pdf.obj(number, objects[number])
    xref_at = len(out)
    out += pdf.classic_section(offsets, length_number + 1)
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
