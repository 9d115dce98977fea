#!/usr/bin/env python3
# n: 10000
# what: a file without cross-reference data whose N page pairs each hold a Length by reference spanning the next page
# beside: qpdf --check {pdf}
"""A damaged file (no cross-reference section, startxref leading nowhere)
whose page tree lists 2N pages, in pairs. The content of the first page of
each pair gives its Length by reference to an integer object written after
the pair; that Length is wrong but ends where the data of the second page's
content ends, so the second page and its content lie in what it spans. The
second page's content (its Length right) holds the header of the Length
object of the pair before it, with another value, at a line start inside a
string. Opening the file means a rebuild by scan that must keep every
page: the spanned objects are found only inside that data, and the Length
objects must be those of the rebuilt table (the ones outside the data),
which a first pass over the streams can only find out after the fact. A
scan that rereads data per header, per stream or per pass without bound
costs more than the file's size."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402

FILL = b"0 0 0 1 k 0 0 200 300 re f"


def main():
    n, path = pdf.arguments(sys.argv[0])
    first = 10
    # Pair i: page A, its content, page B, its content, the Length object.
    numbers = [tuple(first + 5 * i + k for k in range(5)) for i in range(n)]
    kids = b" ".join(b"%d 0 R %d 0 R" % (p[0], p[2]) for p in numbers)
    out = pdf.header(b"1.4")
    out += pdf.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    out += pdf.obj(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, 2 * n))
    for i, (page_a, content_a, page_b, content_b, length) in enumerate(numbers):
        out += pdf.obj(page_a, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] "
                       b"/Contents %d 0 R >>" % content_a)
        head = b"%d 0 obj\n<< /Length %d 0 R >>\nstream\n" % (content_a, length)
        start = len(out) + len(head)
        out += head + FILL + b"\nendstream\nendobj\n"
        out += pdf.obj(page_b, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] "
                       b"/Contents %d 0 R >>" % content_b)
        data = FILL
        if i > 0:
            data += b"\nBT (a\n%d 0 obj 7 endobj\n) Tj ET" % numbers[i - 1][4]
        head = b"%d 0 obj\n<< /Length %d >>\nstream\n" % (content_b, len(data))
        end = len(out) + len(head) + len(data)
        out += head + data + b"\nendstream\nendobj\n"
        out += pdf.obj(length, b"%d" % (end - start))
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n999999\n%%%%EOF\n" % (
        numbers[-1][4] + 1)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
