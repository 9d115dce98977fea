"""Small PDF writer shared by the document-layer generators of this folder.

Objects are given as bytes by number; the writer lays them out in number
order after the header and ends the file with one classic cross-reference
section, with none (a file that only a rebuild can open), or with an
uncompressed cross-reference stream that also places objects inside object
streams.
"""


def header():
    return bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")


def obj(number, body, generation=0):
    return b"%d %d obj\n%s\nendobj\n" % (number, generation, body)


def classic_section(offsets, size, trailer_keys):
    """A classic section for the (number -> offset) map and its trailer."""
    lines = [b"xref\n0 %d\n" % size, b"0000000000 65535 f \n"]
    for number in range(1, size):
        if number in offsets:
            lines.append(b"%010d 00000 n \n" % offsets[number])
        else:
            lines.append(b"0000000000 00000 f \n")
    lines.append(b"trailer\n<< /Size %d %s >>\n" % (size, trailer_keys))
    return b"".join(lines)


def write(path, objects, trailer_keys=b"/Root 1 0 R", with_xref=True):
    """objects: number -> body bytes. Writes the file to path."""
    out = header()
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += obj(number, objects[number])
    if with_xref:
        at = len(out)
        out += classic_section(offsets, max(objects) + 1, trailer_keys)
        out += b"startxref\n%d\n%%%%EOF\n" % at
    else:
        out += b"trailer\n<< %s >>\n%%%%EOF\n" % trailer_keys
    with open(path, "wb") as f:
        f.write(out)


def write_with_xref_stream(path, objects, in_streams, trailer_keys=b"/Root 1 0 R"):
    """objects: number -> body of the objects at offsets; in_streams: number
    -> (object stream number, index) of the objects inside object streams.
    The cross-reference stream (W [1 4 2]) takes the next free number."""
    out = header()
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += obj(number, objects[number])
    xref_number = max(list(objects) + list(in_streams)) + 1
    size = xref_number + 1
    xref_at = len(out)
    offsets[xref_number] = xref_at
    rows = bytearray()
    for number in range(size):
        if number in offsets:
            rows += bytes([1]) + offsets[number].to_bytes(4, "big") + b"\0\0"
        elif number in in_streams:
            stream, index = in_streams[number]
            rows += bytes([2]) + stream.to_bytes(4, "big") + index.to_bytes(2, "big")
        else:
            rows += bytes([0]) + b"\0\0\0\0" + b"\xff\xff"
    out += obj(xref_number, b"<< /Type /XRef /Size %d /W [1 4 2] %s /Length %d >>\nstream\n"
               % (size, trailer_keys, len(rows)) + bytes(rows) + b"\nendstream")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    with open(path, "wb") as f:
        f.write(out)
