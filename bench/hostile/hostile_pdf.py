"""Writing the crafted PDF files of the hostile-file benchmark. Standard
library only.

Objects are given either as a list, numbered from 1 in the order given, or
as a dict from number to body; a body is bytes or ASCII text. The file ends
with one classic cross-reference section and a trailer whose Root is object
1, with a trailer alone (a file only a rebuild can open), or with an
uncompressed cross-reference stream that also places objects inside object
streams. The pieces (header, obj, classic_section) serve the scripts that
lay out damaged files by hand."""
import sys
import zlib


class Unended(bytes):
    """An object body written without the endobj that would close it."""


def header(version=b"1.4"):
    return bytearray(b"%%PDF-%s\n%%\xe2\xe3\xcf\xd3\n" % version)


def obj(number, body, generation=0):
    """One object: its header, its body and, unless the body is Unended,
    endobj."""
    if not isinstance(body, bytes):
        body = body.encode("ascii")
    end = b"\n" if isinstance(body, Unended) else b"\nendobj\n"
    return b"%d %d obj\n" % (number, generation) + body + end


def classic_section(offsets, size, trailer_keys=b"/Root 1 0 R"):
    """A classic section for the (number -> offset) map, the numbers not in
    it free, and its trailer."""
    lines = [b"xref\n0 %d\n" % size, b"0000000000 65535 f \n"]
    for number in range(1, size):
        if number in offsets:
            lines.append(b"%010d 00000 n \n" % offsets[number])
        else:
            lines.append(b"0000000000 00000 f \n")
    lines.append(b"trailer\n<< /Size %d %s >>\n" % (size, trailer_keys))
    return b"".join(lines)


def _numbered(objects):
    return objects if isinstance(objects, dict) else dict(enumerate(objects, start=1))


def _lay_out(objects, version):
    """The header and the objects in number order, and their offsets."""
    out = header(version)
    offsets = {}
    for number, body in sorted(_numbered(objects).items()):
        offsets[number] = len(out)
        out += obj(number, body)
    return out, offsets


def _save(path, out):
    with open(path, "wb") as f:
        f.write(out)


def write_pdf(path, objects, trailer_keys=b"/Root 1 0 R", with_xref=True, version=b"1.4"):
    """Writes the objects followed by a classic section, or, without
    with_xref, by a trailer alone."""
    out, offsets = _lay_out(objects, version)
    if with_xref:
        at = len(out)
        out += classic_section(offsets, max(offsets) + 1, trailer_keys)
        out += b"startxref\n%d\n%%%%EOF\n" % at
    else:
        out += b"trailer\n<< %s >>\n%%%%EOF\n" % trailer_keys
    _save(path, out)


def write_with_xref_stream(path, objects, in_streams, trailer_keys=b"/Root 1 0 R"):
    """objects: the objects at offsets; in_streams: number -> (object stream
    number, index) of the objects inside object streams. The
    cross-reference stream (W [1 4 2]) takes the next free number."""
    out, offsets = _lay_out(objects, b"1.5")
    xref_number = max(list(offsets) + list(in_streams)) + 1
    size = xref_number + 1
    xref_at = len(out)
    offsets[xref_number] = xref_at
    rows = bytearray()
    for number in range(size):
        if number in offsets:
            rows += bytes([1]) + offsets[number].to_bytes(4, "big") + b"\0\0"
        elif number in in_streams:
            object_stream, index = in_streams[number]
            rows += bytes([2]) + object_stream.to_bytes(4, "big") + index.to_bytes(2, "big")
        else:
            rows += bytes([0]) + b"\0\0\0\0" + b"\xff\xff"
    out += obj(xref_number, stream(bytes(rows), b"/Type /XRef /Size %d /W [1 4 2] %s"
                                   % (size, trailer_keys)))
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    _save(path, out)


def stream(data, entries=b"", compress=False):
    """A stream object: its dictionary entries and its data, Flate-encoded
    when compress is true."""
    if compress:
        data = zlib.compress(data)
        entries += b" /Filter /FlateDecode"
    return b"<< %s /Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def piece_info_page(content=b"0 0 1 rg 0 0 10 10 re f\n"):
    """Objects 1 to 4: the catalog, the page tree and its one page, whose
    content is object 4 and whose PieceInfo is object 5 (the caller's next
    object, which a save thus reads)."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>"
        b" /Contents 4 0 R /PieceInfo 5 0 R >>",
        stream(content),
    ]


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


def arguments(script):
    """The N and OUT.pdf of `script N OUT.pdf` (N at least 1)."""
    if len(sys.argv) != 3:
        sys.exit("usage: %s N OUT.pdf" % script)
    return max(1, int(sys.argv[1])), sys.argv[2]


def write_streams_without_end(path, n, dictionary):
    """N stream objects without Length and without endstream, all on one
    line, whose dictionaries are `dictionary`, reachable from one array
    so that a save reads them all. Each stream's data ends where its
    object's endobj is followed by the next object. A search for the end
    that starts afresh at each stream and runs on past the next objects
    reads the rest of the line for each: its cost grows with the square of
    N."""
    pdf = header(b"1.7")
    offsets = {}
    objects = piece_info_page() + [
        b"[" + b" ".join(b"%d 0 R" % (6 + i) for i in range(n)) + b"]",
    ]
    for number, body in enumerate(objects, start=1):
        offsets[number] = len(pdf)
        pdf += obj(number, body)
    for i in range(n):
        offsets[6 + i] = len(pdf)
        pdf += b"%d 0 obj " % (6 + i) + dictionary + b"stream\nq Q endobj "
    at = len(pdf)
    pdf += b"\n" + classic_section(offsets, 6 + n)
    pdf += b"startxref\n%d\n%%%%EOF\n" % (at + 1)
    with open(path, "wb") as f:
        f.write(pdf)
