#!/usr/bin/env python3
# n: 200
# what: an N-page advertisement file that earlier runs have post-processed: XMP history, comment blocks, page labels
"""The input of the post-processing benchmark: N A4 pages with trim and
bleed boxes, each drawing its own text in a standard font, a few hundred
path operations and one image shared by every page, so that a split has
shared resources to copy. Earlier runs of the program left their traces:
an XMP packet with the program's "metadata" struct (ticket, problems and a
history of earlier records), a title, the current check-comment block in
the information dictionary and two earlier blocks under
MRVLPreviousComments, and page labels (roman front pages, then numbers).

    make_postprocess_input.py N OUT.pdf

Standard library only."""
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile"))
import hostile_pdf  # noqa: E402

PACKET = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:corvalen="http://www.tessarin.app/xmlns/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/">
   <xmp:CreatorTool>Layout 12</xmp:CreatorTool>
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Spring campaign</rdf:li></rdf:Alt></dc:title>
   <corvalen:metadata rdf:parseType="Resource">
    <corvalen:TSVersion>1.9</corvalen:TSVersion>
    <corvalen:date>2026-03-02T09:15:00Z</corvalen:date>
    <corvalen:ticket rdf:parseType="Resource">
     <corvalen:operator>earlier operator</corvalen:operator>
    </corvalen:ticket>
    <corvalen:problems>
     <rdf:Bag>
      <rdf:li>{"what":"PDFMultiPage","sev":"warn","desc":"The document has several pages."}</rdf:li>
     </rdf:Bag>
    </corvalen:problems>
    <corvalen:history>
     <rdf:Bag>
%s
     </rdf:Bag>
    </corvalen:history>
   </corvalen:metadata>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""

HISTORY_ITEM = ('      <rdf:li>{"TSVersion":"1.%d","date":"2026-02-%02dT08:00:00Z",'
                '"ticket":{"operator":"run %d"}}</rdf:li>')


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def comment_block(version, operator):
    return [
        "%%ZVNBeginComments: 2 %s/Win 7" % version,
        "%%%%TSOperatorID: %s" % operator,
        "%MVSharedData: 1\tStor\tPMsz\tFp06\tS\t0\t",
        "%ZVNWarning: Warning: The document has several pages.",
        "%ZVNEndComments",
    ]


def page_content(index):
    """Text naming the page, a grid of filled and stroked rectangles and the
    shared image."""
    ops = [
        "q 0.1 0.2 0.6 0.05 k",
        "BT /F1 36 Tf 60 760 Td (Spring campaign, page %d) Tj ET" % (index + 1),
        "BT /F1 11 Tf 60 730 Td 14 TL",
    ]
    for line in range(12):
        ops.append("(Body copy line %d of page %d, set in the job font.) '" % (line, index + 1))
    ops.append("ET")
    for row in range(16):
        for column in range(12):
            shade = ((row * 12 + column + index) % 10) / 10.0
            ops.append("%.1f 0 0 0.2 k %d %d 36 20 re f" % (shade, 60 + column * 40,
                                                           200 + row * 24))
    ops.append("0 0 0 1 K 0.5 w 60 200 480 384 re S")
    ops.append("q 200 0 0 140 340 40 cm /Im1 Do Q")
    ops.append("Q")
    return "\n".join(ops).encode("latin-1")


def image():
    """A 64 x 64 CMYK gradient."""
    data = bytearray()
    for y in range(64):
        for x in range(64):
            data += bytes([x * 4, y * 4, (x + y) * 2, 0])
    return hostile_pdf.stream(bytes(data), b"/Type /XObject /Subtype /Image /Width 64 /Height 64"
                              b" /ColorSpace /DeviceCMYK /BitsPerComponent 8", compress=True)


def main():
    n, out = hostile_pdf.arguments(sys.argv[0])
    # 1 catalog, 2 page tree, 3 info, 4 metadata, 5 font, 6 image, 7 and 8
    # the earlier comment blocks; then a page and its content per page.
    first_page = 9
    history = "\n".join(HISTORY_ITEM % (8 - i, 20 - i, i + 1) for i in range(2))
    packet = (PACKET % history).encode("utf-8")
    current = comment_block("1.9", "earlier operator")
    info = ["/Title (Spring campaign) /Creator (Layout 12) /Producer (Sample PDF Maker)",
            "/CreationDate (D:20260301100000Z) /ModDate (D:20260302091500Z)",
            "/MRVLPreviousComments [7 0 R 8 0 R]"]
    for i, line in enumerate(current, start=1):
        info.append("/MRVLcomment%d %s" % (i, pdf_string(line)))
    front = min(4, n)
    labels = "0 << /S /r >>" + (" %d << /S /D >>" % front if n > front else "")
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /PageLabels << /Nums [%s] >> >>"
        % labels,
        2: "<< /Type /Pages /Kids [%s] /Count %d >>"
        % (" ".join("%d 0 R" % (first_page + 2 * i) for i in range(n)), n),
        3: "<< %s >>" % " ".join(info),
        4: hostile_pdf.stream(packet, b"/Type /Metadata /Subtype /XML"),
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        6: image(),
        7: "[%s]" % " ".join(pdf_string(line) for line in comment_block("1.7", "first")),
        8: "[%s]" % " ".join(pdf_string(line) for line in comment_block("1.8", "second")),
    }
    for i in range(n):
        page = first_page + 2 * i
        objects[page] = (
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612.283 858.898]"
            " /BleedBox [0 0 612.283 858.898] /TrimBox [8.504 8.504 603.78 850.394]"
            " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >>"
            " /Contents %d 0 R >>" % (page + 1))
        objects[page + 1] = hostile_pdf.stream(page_content(i), compress=True)
    hostile_pdf.write_pdf(out, objects, trailer_keys=b"/Root 1 0 R /Info 3 0 R")


if __name__ == "__main__":
    main()
