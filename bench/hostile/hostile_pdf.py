"""Writing the crafted PDF files of the hostile-file benchmark: objects
numbered from 1 in the order given, a cross-reference table and a trailer
whose Root is object 1. Standard library only."""
import sys
import zlib


def one_page(resources):
    """Objects 1 to 3: the catalog, the page tree and its one page of 200 x
    200 points, whose resources are the given dictionary text and whose
    content is object 4."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources %s "
        b"/Contents 4 0 R >>" % resources,
    ]


def stream(data, entries=b"", compress=False):
    """A stream object: its dictionary entries and its data, Flate-encoded
    when compress is true."""
    if compress:
        data = zlib.compress(data)
        entries += b" /Filter /FlateDecode"
    return b"<< %s /Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def write_pdf(path, objects):
    """Writes the objects (bytes or ASCII text, each the body of one object)
    as a PDF 1.4 file."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, obj in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number
        out += obj if isinstance(obj, bytes) else obj.encode("ascii")
        out += b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def one_page_pdf(path, content, resources="", extra_objects=()):
    """Writes a one-page document (objects 1-4) whose page paints content
    (bytes or text) with the resources text (inside << >>); extra_objects
    become objects 5, 6, ..."""
    if isinstance(content, str):
        content = content.encode("latin-1")
    if isinstance(resources, bytes):
        resources = resources.decode("latin-1")
    write_pdf(
        path,
        [
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << %s >> "
            "/Contents 4 0 R >>" % resources,
            stream(content),
            *extra_objects,
        ],
    )


def arguments(script):
    """The N and OUT.pdf of `script N OUT.pdf` (N at least 1)."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s N OUT.pdf" % script)
    return max(1, int(sys.argv[1])), sys.argv[2]


def page_objects(resource_entries, content):
    """Objects 1 to 4: catalog, page tree, one 100 x 100 page with the given
    resources entries (the text inside << >>) and its content stream."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
        b" /Resources << " + resource_entries + b" >> >>",
        stream(content),
    ]
