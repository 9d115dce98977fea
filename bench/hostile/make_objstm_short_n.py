#!/usr/bin/env python3
# n: 2000
# what: one object stream whose /N claims more objects than its N pairs, all N objects used by a page
"""An object stream whose /N is one more than the (number, offset) pairs it
holds, so it cannot be decoded; the cross-reference stream places N objects
in it and the page's resources refer to every one of them. A reader that
does not remember the failed decode decodes the stream once per object."""
import sys

sys.dont_write_bytecode = True  # no cache files beside the scripts
import hostile_pdf as pdf  # noqa: E402


def main():
    n = int(sys.argv[1])
    out_path = sys.argv[2]
    first_member = 10
    members = range(first_member, first_member + n)
    names = b" ".join(b"/X%d %d 0 R" % (m, m) for m in members)
    plain = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
           b" /Resources << /XObject << %s >> >> >>" % names,
    }
    content = b"".join(b"/X%d Do\n" % m for m in members)
    plain[4] = b"<< /Length %d >>\nstream\n%sendstream" % (len(content), content)

    pairs, body = [], bytearray()
    for m in members:
        pairs.append(b"%d %d" % (m, len(body)))
        body += b"<< /Subtype /Form /BBox [0 0 1 1] >>\n"
    head = b" ".join(pairs) + b"\n"
    data = head + body
    plain[5] = (b"<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" % (
        n + 1, len(head), len(data))) + data + b"\nendstream"

    in_stream = {m: (5, i) for i, m in enumerate(members)}
    pdf.write_with_xref_stream(out_path, plain, in_stream)


if __name__ == "__main__":
    main()
