"""Small PDF writer shared by the make_<name>.py scripts of this folder:
objects are given as bytes, numbered from 1 in order; object 1 is the
catalog."""
import sys


def arguments(script):
    """The N and OUT.pdf of `script N OUT.pdf` (N at least 1)."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s N OUT.pdf" % script)
    return max(1, int(sys.argv[1])), sys.argv[2]


def stream(entries, data):
    """A stream object with its Length."""
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def one_page(resources, content):
    """Objects 1 to 4: catalog, page tree, one 100 x 100 page with the given
    resources entries and its content stream."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        b" /Resources << " + resources + b" >> >>",
        stream(b"", content),
    ]


def write_pdf(path, objects):
    """Writes the objects with a classic cross-reference table."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as file:
        file.write(bytes(out))
