#!/usr/bin/env python3
"""Multi-page ad files for page extraction, written in raw PDF syntax.

Each page shows its number in the one font every page shares, vector
shapes and, on most pages, an image of its own (sizes and colour spaces
differ per page, so `pdfimages -list` tells the pages apart). The page tree
has two levels: the root holds the MediaBox and the Resources the text
pages inherit, one branch adds Rotate 90 and the other gives some pages a
MediaBox and CropBox of their own. Every page carries a text annotation
whose /P is the page, a link to the next page by /Dest and one to the
previous page by a GoTo action, and a form field whose widget draws with
the shared font; the catalog holds an outline, named destinations, page
labels and a structure tree over all pages.

    split_fixtures.py OUTDIR            writes split-ad.pdf (7 pages)
    split_fixtures.py --pages N OUT.pdf writes an N-page file
"""
import sys
import zlib
from pathlib import Path


def stream(entries, data, compress=True):
    if compress:
        data = zlib.compress(data)
        entries += b" /Filter /FlateDecode"
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def image_samples(width, height, components, seed):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            for c in range(components):
                row.append((x * 37 + y * 11 + c * 71 + seed * 53) % 256)
        rows.append(bytes(row))
    return b"".join(rows)


def build(pages):
    objects = {}
    next_number = [1]

    def reserve():
        number = next_number[0]
        next_number[0] += 1
        return number

    catalog, root, branch_a, branch_b = reserve(), reserve(), reserve(), reserve()
    font, outlines, struct_root = reserve(), reserve(), reserve()
    page_numbers = [reserve() for _ in range(pages)]
    first_half = (pages + 1) // 2

    def ref(number):
        return b"%d 0 R" % number

    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    shared_font = b"/Font << /F1 " + ref(font) + b" >>"

    widgets, elements, items, dests = [], [], [], []
    spaces = [(b"/DeviceRGB", 3), (b"/DeviceGray", 1), (b"/DeviceCMYK", 4)]
    for i, number in enumerate(page_numbers):
        parent = branch_a if i < first_half else branch_b
        previous = page_numbers[(i - 1) % pages]
        following = page_numbers[(i + 1) % pages]
        content = b"q 0.2 0.4 0.8 rg 20 20 120 60 re f Q\nBT /F1 24 Tf 30 150 Td (Page %d) Tj ET\n" % (i + 1)
        entries = b"/Type /Page /Parent " + ref(parent)
        # Every third page inherits its resources; the others bring an image.
        if i % 3 != 2:
            image = reserve()
            space, components = spaces[(i // 3 + i) % 3]
            width, height = 8 + i, 6 + (i % 5)
            objects[image] = stream(
                b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                b"/BitsPerComponent 8" % (width, height, space),
                image_samples(width, height, components, i))
            content += b"q 100 0 0 80 160 40 cm /Im0 Do Q\n"
            entries += b" /Resources << " + shared_font + b" /XObject << /Im0 " + ref(image) + b" >> >>"
        if i >= first_half and i % 2 == 1:
            entries += b" /MediaBox [0 0 320 220] /CropBox [5 5 310 210]"
        contents = reserve()
        objects[contents] = stream(b"", content)

        note, link_next, link_back = reserve(), reserve(), reserve()
        widget, element, stamp, appearance = reserve(), reserve(), reserve(), reserve()
        objects[note] = (b"<< /Type /Annot /Subtype /Text /Rect [250 150 270 170] /P " + ref(number) +
                         b" /Contents (note %d) >>" % (i + 1))
        objects[link_next] = (b"<< /Type /Annot /Subtype /Link /Rect [20 20 140 80] /Border [0 0 0] /P " +
                              ref(number) + b" /Dest [" + ref(following) + b" /XYZ 0 200 0] >>")
        objects[link_back] = (b"<< /Type /Annot /Subtype /Link /Rect [20 100 140 120] /Border [0 0 0] "
                              b"/A << /S /GoTo /D [" + ref(previous) + b" /Fit] >> >>")
        objects[appearance] = stream(
            b"/Type /XObject /Subtype /Form /BBox [0 0 80 20] /Resources << " + shared_font + b" >>",
            b"0.9 g 0 0 80 20 re f BT 0 g /F1 10 Tf 4 6 Td (stamp %d) Tj ET" % (i + 1))
        objects[stamp] = (b"<< /Type /Annot /Subtype /Stamp /Rect [180 110 260 130] /F 4 /P " + ref(number) +
                          b" /AP << /N " + ref(appearance) + b" >> >>")
        objects[widget] = (b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (field%d) /V (field %d) "
                           b"/Rect [180 150 260 170] /F 4 /P " % (i + 1, i + 1) + ref(number) +
                           b" /DA (/F1 10 Tf 0 g) /StructParent %d >>"
                           % (pages + i))
        objects[element] = (b"<< /Type /StructElem /S /Form /P " + ref(struct_root) + b" /Pg " + ref(number) +
                            b" /K << /Type /OBJR /Obj " + ref(widget) + b" >> >>")
        annots = reserve()
        objects[annots] = b"[" + b" ".join(ref(n) for n in (note, link_next, link_back, widget, stamp)) + b"]"
        entries += b" /Contents " + ref(contents) + b" /Annots " + ref(annots) + b" /StructParents %d" % i
        objects[number] = b"<< " + entries + b" >>"
        widgets.append(widget)
        elements.append(element)
        dests.append(b"/p%d [" % (i + 1) + ref(number) + b" /Fit]")
        items.append(reserve())

    for i, item in enumerate(items):
        entry = b"<< /Title (Page %d) /Parent " % (i + 1) + ref(outlines) + b" /Dest [" + ref(page_numbers[i]) + b" /Fit]"
        if i > 0:
            entry += b" /Prev " + ref(items[i - 1])
        if i + 1 < pages:
            entry += b" /Next " + ref(items[i + 1])
        objects[item] = entry + b" >>"
    objects[outlines] = (b"<< /Type /Outlines /First " + ref(items[0]) + b" /Last " + ref(items[-1]) +
                         b" /Count %d >>" % pages)
    objects[struct_root] = b"<< /Type /StructTreeRoot /K [" + b" ".join(ref(e) for e in elements) + b"] >>"

    def kids(numbers):
        return b"[" + b" ".join(ref(n) for n in numbers) + b"]"

    objects[branch_a] = (b"<< /Type /Pages /Parent " + ref(root) + b" /Kids " + kids(page_numbers[:first_half]) +
                         b" /Count %d /Rotate 90 >>" % first_half)
    objects[branch_b] = (b"<< /Type /Pages /Parent " + ref(root) + b" /Kids " + kids(page_numbers[first_half:]) +
                         b" /Count %d >>" % (pages - first_half))
    objects[root] = (b"<< /Type /Pages /Kids [" + ref(branch_a) + b" " + ref(branch_b) + b"] /Count %d"
                     b" /MediaBox [0 0 300 200] /Resources << " % pages + shared_font + b" >> >>")
    objects[catalog] = (b"<< /Type /Catalog /Pages " + ref(root) + b" /Outlines " + ref(outlines) +
                        b" /Dests << " + b" ".join(dests) + b" >> /StructTreeRoot " + ref(struct_root) +
                        b" /AcroForm << /Fields " + kids(widgets) + b" /DR << " + shared_font +
                        b" >> >> /PageLabels << /Nums [0 << /S /D >>] >> /PageMode /UseOutlines >>")

    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in range(1, next_number[0]):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % next_number[0]
    for number in range(1, next_number[0]):
        out += b"%010d 00000 n \n" % offsets[number]
    out += (b"trailer\n<< /Size %d /Root %d 0 R /Info << /Title (Split ad) /Producer (split_fixtures) >> >>\n"
            b"startxref\n%d\n%%%%EOF\n" % (next_number[0], catalog, xref))
    return bytes(out)


def write(outdir):
    outdir = Path(outdir)
    outdir.mkdir(parents=True, exist_ok=True)
    (outdir / "split-ad.pdf").write_bytes(build(7))
    return ["split-ad.pdf"]


def main(argv):
    if len(argv) == 4 and argv[1] == "--pages" and int(argv[2]) > 0:
        Path(argv[3]).write_bytes(build(int(argv[2])))
        return 0
    if len(argv) == 2:
        print("\n".join(write(argv[1])))
        return 0
    print("usage: split_fixtures.py OUTDIR | split_fixtures.py --pages N OUT.pdf", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
