"""A small writer of PDF files for the preflight fixtures: objects by number,
pages with boxes, streams under Flate, LZW or ASCIIHex, a document
information dictionary and a trailer with or without an identifier.
Standard library only."""
import hashlib
import importlib.util
import os
import struct
import zlib


def pdf_string(text):
    """A literal string with its special characters escaped."""
    escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "(" + escaped + ")"


def _filters_fixtures():
    """The filter-fixture script of tests/data/filters, whose LZW encoder
    (EarlyChange 1) the LZW content streams share."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "filters",
                        "make_fixtures.py")
    spec = importlib.util.spec_from_file_location("filters_make_fixtures", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def lzw_encode(data):
    return _filters_fixtures().lzw_encode(data, early=1)


def stream(data, entries="", encoding="flate"):
    """A stream body: entries (text inside << >>) and data, encoded by
    encoding: "flate", "lzw", "ahx", or None for the data as it is."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    if encoding == "flate":
        data = zlib.compress(data)
        entries += " /Filter /FlateDecode"
    elif encoding == "lzw":
        data = lzw_encode(data)
        entries += " /Filter /LZWDecode"
    elif encoding == "ahx":
        data = data.hex().encode("ascii") + b">"
        entries += " /Filter /ASCIIHexDecode"
    head = ("<< %s /Length %d >>\nstream\n" % (entries.strip(), len(data))).encode("latin-1")
    return head + data + b"\nendstream"


class Doc:
    """Objects numbered from 1; object 1 is the catalog and 2 the page tree,
    both written at the end from what was added."""

    def __init__(self, version="1.7"):
        self.version = version
        self.objects = {}
        self.next = 3
        self.pages = []
        self.catalog_entries = ""
        self.info = {
            "Title": "Preflight fixture",
            "Creator": "tests/data/preflight/make.sh",
            "Producer": "Tessarin fixture writer",
            "CreationDate": "D:20260101120000Z",
            "ModDate": "D:20260101120000Z",
        }
        self.trailer_id = True
        # Further entries of the information dictionary, as PDF text (names,
        # which the string values above cannot carry).
        self.info_extra = ""

    def reserve(self):
        number = self.next
        self.next += 1
        return number

    def set(self, number, body):
        self.objects[number] = body if isinstance(body, bytes) else body.encode("latin-1")

    def add(self, body):
        number = self.reserve()
        self.set(number, body)
        return number

    def add_stream(self, data, entries="", encoding="flate"):
        return self.add(stream(data, entries, encoding))

    def page(self, content, resources="", media=(0, 0, 595.276, 841.89), extra="",
             encoding="flate"):
        """Adds a page painting content with the resources (text inside
        << >>); extra holds further page entries (boxes, /Rotate, /Annots)."""
        number = self.reserve()
        contents = self.add_stream(content, encoding=encoding)
        self.set(number, "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Resources << %s >> "
                 "/Contents %d 0 R %s >>" % (" ".join(fmt(v) for v in media), resources,
                                              contents, extra))
        self.pages.append(number)
        return number

    def write(self, path):
        self.set(1, "<< /Type /Catalog /Pages 2 0 R %s >>" % self.catalog_entries)
        self.set(2, "<< /Type /Pages /Kids [%s] /Count %d >>"
                 % (" ".join("%d 0 R" % p for p in self.pages), len(self.pages)))
        trailer = "/Root 1 0 R"
        if self.info is not None:
            entries = " ".join("/%s %s" % (k, pdf_string(v)) for k, v in self.info.items())
            entries += " " + self.info_extra
            trailer += " /Info %d 0 R" % self.add("<< %s >>" % entries)
        out = bytearray(b"%%PDF-%s\n%%\xe2\xe3\xcf\xd3\n" % self.version.encode("ascii"))
        offsets = {}
        for number in sorted(self.objects):
            offsets[number] = len(out)
            out += b"%d 0 obj\n" % number + self.objects[number] + b"\nendobj\n"
        size = max(offsets) + 1
        if self.trailer_id:
            digest = hashlib.md5(bytes(out)).hexdigest()
            trailer += " /ID [<%s> <%s>]" % (digest, digest)
        at = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for number in range(1, size):
            if number in offsets:
                out += b"%010d 00000 n \n" % offsets[number]
            else:
                out += b"0000000000 00000 f \n"
        out += ("trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n"
                % (size, trailer, at)).encode("latin-1")
        with open(path, "wb") as f:
            f.write(out)


def fmt(value):
    """A number as PDF writes it: no exponent, no trailing zeros."""
    text = ("%.4f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def truetype_metrics(path):
    """(units per em, advance widths by glyph id) of a TrueType file."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = (offset, length)
    head = tables[b"head"][0]
    units = struct.unpack(">H", data[head + 18:head + 20])[0]
    hhea = tables[b"hhea"][0]
    metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
    hmtx = tables[b"hmtx"][0]
    advances = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0]
                for i in range(metrics)]
    return units, advances, data
