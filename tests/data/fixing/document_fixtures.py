#!/usr/bin/env python3
"""The fixtures of the document-level fixes: one small PDF in raw syntax per
case a document fix key mends (information entries, trapping, scripts and
actions, embedded files, viewer preferences, layers, annotations, stream
encodings, versions). make_fixtures.py calls write(outdir); the rows of
fix_rows.json name these files. Standard library only."""
import base64
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fixture_pdf import load_script  # noqa: E402


def _pdfbuild():
    """The PDF writer of the preflight fixtures (objects by number, pages,
    Flate/LZW/ASCIIHex streams, Info and trailer identifier)."""
    return load_script(os.path.join(HERE, "..", "preflight", "pdfbuild.py"), "preflight_pdfbuild")


pdfbuild = _pdfbuild()

# A 16 x 16 RGB JPEG (cjpeg -quality 85 of a ramp: red by column, green by
# row, blue 128), kept as bytes so that the fixture needs no encoder.
JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb0043000503040404030504040405050506070c08070707070f0b"
    "0b090c110f1212110f111113161c1713141a1511111821181a1d1d1f1f1f13172224221e241c1e1f1effdb0043010505"
    "050706070e08080e1e1411141e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e"
    "1e1e1e1e1e1e1e1e1e1e1e1e1e1effc00011080010001003012200021101031101ffc4001f0000010501010101010100"
    "000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d010203000411051221"
    "31410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a"
    "434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a9293949596979899"
    "9aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1"
    "f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708090a0bffc400b51100"
    "020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352f015"
    "6272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a63646566676869"
    "6a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00f1"
    "9d0bc29f77f77fa577ba17853eefeeff004aeef42f0a7ddfddfe95dee85e14fbbfbafd2b6cd389f7d45c0bc63f0fbc7f"
    "ffd9"
)

CONTENT = "0 0 1 rg 20 20 100 60 re f 1 0 0 rg 60 40 40 40 re f"
JS = "<< /S /JavaScript /JS (app.alert\\(1\\);) >>"
MEDIA = (0, 0, 200, 120)


def a85(data):
    return base64.a85encode(data) + b"~>"


def ahx(data):
    return data.hex().encode("ascii") + b">"


def run_length(data):
    """RunLength data of literal runs only."""
    out = bytearray()
    for at in range(0, len(data), 128):
        run = data[at:at + 128]
        out.append(len(run) - 1)
        out += run
    return bytes(out) + b"\x80"


def raw_stream(data, entries):
    head = ("<< %s /Length %d >>\nstream\n" % (entries, len(data))).encode("latin-1")
    return head + data + b"\nendstream"


def one_page(resources="", extra="", content=CONTENT, encoding="flate", version="1.6"):
    doc = pdfbuild.Doc(version)
    doc.page(content, resources=resources, media=MEDIA, extra=extra, encoding=encoding)
    return doc


def page_with_stream(body, version="1.6"):
    """A page whose content stream is the given stream object (dictionary
    and data as written)."""
    doc = pdfbuild.Doc(version)
    number = doc.reserve()
    contents = doc.add(body)
    doc.set(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Resources << >> "
                    "/Contents %d 0 R >>" % contents)
    doc.pages.append(number)
    return doc


def fixtures():
    """(file name, document) of every fixture."""
    made = []
    content = CONTENT.encode("latin-1") + b"\n" + b"% padding " * 20

    doc = one_page()
    doc.info = {}
    doc.trailer_id = False
    made.append(("doc-info-missing.pdf", doc))

    doc = one_page()
    doc.info_extra = "/Trapped /Unknown"
    made.append(("doc-trapped-bad.pdf", doc))

    doc = one_page()
    names = doc.add("<< /Names [(hello) %s] >>" % JS)
    doc.catalog_entries = "/Names << /JavaScript %d 0 R >>" % names
    made.append(("doc-js-names.pdf", doc))

    doc = one_page()
    doc.catalog_entries = "/OpenAction %s" % JS
    made.append(("doc-js-openaction.pdf", doc))

    doc = one_page()
    doc.catalog_entries = "/AA << /WC %s /DP %s >>" % (JS, JS)
    made.append(("doc-js-aa.pdf", doc))

    # A field whose kid carries the script; neither is a page's annotation.
    doc = one_page()
    field = doc.reserve()
    kid = doc.add("<< /Parent %d 0 R /T (kid) /A %s >>" % (field, JS))
    doc.set(field, "<< /FT /Tx /T (name) /Kids [%d 0 R] >>" % kid)
    doc.catalog_entries = "/AcroForm << /Fields [%d 0 R] >>" % field
    made.append(("doc-js-fields.pdf", doc))

    doc = one_page()
    outlines = doc.reserve()
    first = doc.add("<< /Title (plain) /Parent %d 0 R /Next %d 0 R >>" % (outlines, outlines + 2))
    doc.add("<< /Title (script) /Parent %d 0 R /Prev %d 0 R /A %s >>" % (outlines, first, JS))
    doc.set(outlines, "<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count 2 >>"
            % (first, first + 1))
    doc.catalog_entries = "/Outlines %d 0 R" % outlines
    made.append(("doc-js-outlines.pdf", doc))

    doc = one_page()
    payload = doc.add(pdfbuild.stream(b"attached text\n", "/Type /EmbeddedFile"))
    spec = doc.add("<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F %d 0 R >> >>"
                   % payload)
    doc.catalog_entries = "/Names << /EmbeddedFiles << /Names [(notes.txt) %d 0 R] >> >>" % spec
    made.append(("doc-embedded-files.pdf", doc))

    doc = one_page()
    doc.catalog_entries = "/ViewerPreferences << /PrintArea /TrimBox /PrintClip /ArtBox >>"
    made.append(("doc-viewer-prefs.pdf", doc))

    # One layer, painted through a marked-content sequence.
    doc = pdfbuild.Doc("1.6")
    group = doc.reserve()
    doc.page("/OC /L1 BDC " + CONTENT + " EMC", resources="/Properties << /L1 %d 0 R >>" % group,
             media=MEDIA)
    doc.set(group, "<< /Type /OCG /Name (Layer 1) >>")
    doc.catalog_entries = ("/OCProperties << /OCGs [%d 0 R] /D << /Order [%d 0 R] /ON [%d 0 R] "
                           ">> >>" % (group, group, group))
    made.append(("doc-layers.pdf", doc))

    doc = one_page(extra="/Annots [<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                         "/Contents (note) >>]")
    made.append(("doc-annotations.pdf", doc))

    made.append(("doc-ascii85.pdf",
                 page_with_stream(raw_stream(a85(content), "/Filter /ASCII85Decode"))))
    made.append(("doc-asciihex.pdf",
                 page_with_stream(raw_stream(ahx(content), "/Filter /ASCIIHexDecode"))))
    made.append(("doc-runlength.pdf",
                 page_with_stream(raw_stream(ahx(run_length(content)),
                                             "/Filter [/ASCIIHexDecode /RunLengthDecode]"))))
    made.append(("doc-lzw.pdf", page_with_stream(pdfbuild.stream(content, encoding="lzw"))))
    made.append(("doc-raw.pdf", page_with_stream(pdfbuild.stream(content, encoding=None))))

    # The JPEG under an ASCII85 layer, drawn over the page.
    doc = pdfbuild.Doc("1.6")
    image = doc.add(raw_stream(a85(JPEG), "/Type /XObject /Subtype /Image /Width 16 /Height 16 "
                                          "/ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                          "/Filter [/ASCII85Decode /DCTDecode]"))
    doc.page("q 160 0 0 96 20 12 cm /Im1 Do Q", resources="/XObject << /Im1 %d 0 R >>" % image,
             media=MEDIA)
    made.append(("doc-a85-dct.pdf", doc))

    made.append(("doc-version-13.pdf", one_page(version="1.3")))
    doc = one_page(version="1.7")
    made.append(("doc-version-17.pdf", doc))
    return made


def write(outdir):
    """Writes every fixture into outdir; answers their file names."""
    names = []
    for name, doc in fixtures():
        doc.write(os.path.join(outdir, name))
        names.append(name)
    return names
