#!/usr/bin/env python3
# n: 20
# what: N A4 pages, each with its own 600 ppi CMYK JPEG (Adobe, inverted) and 600 ppi RGB Flate image
"""The benchmark file of the image fix: make_image_fix_bench.py N OUT.pdf
writes N A4 pages; page i places a 3600 x 2400 CMYK JPEG 6 x 4 inches and a
2400 x 1800 RGB Flate image 4 x 3 inches, both at 600 ppi and different on
every page (so no tool can share one image between pages). The JPEGs come
from Ghostscript's jpegcmyk device (inverted CMYK with an Adobe marker,
hence Decode [1 0 1 0 1 0 1 0])."""
import os
import subprocess
import sys
import tempfile
import zlib

JPEG_W, JPEG_H = 3600, 2400
FLATE_W, FLATE_H = 2400, 1800


def jpeg_page_ps(page):
    return ("""%%!PS
<< /PageSize [432 288] >> setpagedevice
0 1 35 { /i exch def
  0 1 23 { /j exch def
    i 36 div j 24 div %d 7 mod 10 div add i j add 60 div 0.2 j %d add 5 mod 0.1 mul add
    setcmykcolor
    i 12 mul j 12 mul 12 12 rectfill
  } for
} for
0 0 0 1 setcmykcolor 2 setlinewidth
0 20 420 { dup 0 moveto 288 lineto stroke } for
showpage
""" % (page, page)).encode()


def cmyk_jpeg(work, page):
    ps = os.path.join(work, "p%d.ps" % page)
    jpg = os.path.join(work, "p%d.jpg" % page)
    with open(ps, "wb") as f:
        f.write(jpeg_page_ps(page))
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpegcmyk", "-r600",
                    "-dJPEGQ=85", "-o", jpg, ps], check=True)
    with open(jpg, "rb") as f:
        return f.read()


def rgb_flate(page):
    base = bytearray()
    for x in range(FLATE_W):
        base += bytes((x * 255 // (FLATE_W - 1), (x * 7 + page * 13) % 256,
                       255 - x * 255 // (FLATE_W - 1)))
    base = bytes(base) * 2
    stride = FLATE_W * 3
    rows = bytearray()
    for y in range(FLATE_H):
        shift = (y * 3 + (y // 64) * 30) % stride
        rows += base[shift:shift + stride]
    # Noise in the three low bits, as a photograph has: the data compresses
    # like one, not like a flat gradient.
    noise = os.urandom(len(rows)).translate(bytes(i & 7 for i in range(256)))
    mixed = int.from_bytes(rows, "big") ^ int.from_bytes(noise, "big")
    return zlib.compress(mixed.to_bytes(len(rows), "big"), 6)


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    pages = int(sys.argv[1])
    out_path = sys.argv[2]
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    with tempfile.TemporaryDirectory() as work:
        for page in range(pages):
            first = len(objects) + 1
            page_num, content_num, jpeg_num, flate_num = first, first + 1, first + 2, first + 3
            kids.append(b"%d 0 R" % page_num)
            objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                           b"/Contents %d 0 R /Resources << /XObject << /J %d 0 R /F %d 0 R >> >> >>"
                           % (content_num, jpeg_num, flate_num))
            objects.append(stream(b"", b"q 432 0 0 288 81 500 cm /J Do Q "
                                       b"q 288 0 0 216 81 100 cm /F Do Q"))
            objects.append(stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                                  b"/ColorSpace /DeviceCMYK /BitsPerComponent 8 "
                                  b"/Decode [1 0 1 0 1 0 1 0] /Filter /DCTDecode"
                                  % (JPEG_W, JPEG_H), cmyk_jpeg(work, page)))
            objects.append(stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                                  b"/ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                  b"/Filter /FlateDecode" % (FLATE_W, FLATE_H), rgb_flate(page)))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    with open(out_path, "wb") as f:
        f.write(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(objects, 1):
            offsets.append(f.tell())
            f.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
        for offset in offsets:
            f.write(b"%010d 00000 n \n" % offset)
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                % (len(objects) + 1, xref))


if __name__ == "__main__":
    main()
