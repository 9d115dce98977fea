"""Writes the small PDF files of the hostile-file fixtures (make_*.py).

write_pdf() lays out numbered objects with a correct cross-reference table;
one_page_pdf() makes the usual catalog, page tree and one page around a
content stream, so a fixture only writes the part that grows with N.
"""


def write_pdf(path, objects):
    """objects: the bodies (bytes or str) of objects 1, 2, ...; object 1 is the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        if isinstance(body, str):
            body = body.encode("latin-1")
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1,
        xref,
    )
    with open(path, "wb") as f:
        f.write(out)


def stream(dictionary, data):
    """A stream object's body; dictionary is the text inside << >> without /Length."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    return b"<< %s /Length %d >>\nstream\n" % (dictionary.encode("latin-1"), len(data)) + data + b"\nendstream"


def one_page_pdf(path, content, resources="", extra_objects=()):
    """A one-page document (objects 1-4) whose page paints content with the
    resources text (inside << >>); extra_objects become objects 5, 6, ..."""
    write_pdf(
        path,
        [
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << %s >> /Contents 4 0 R >>"
            % resources,
            stream("", content),
            *extra_objects,
        ],
    )
