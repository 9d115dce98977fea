#!/usr/bin/env python3
"""Image fixtures of the resampling fixes: one page each, one image placed
one inch wide (400 x 400 pixels, so 400 ppi), in the kinds the resampler
must carry through unchanged in appearance:

  gray1-decode.pdf  1-bit DeviceGray with Decode [1 0], bands 40 px wide
  indexed-rgb.pdf   Indexed DeviceRGB, 8-bit indices, smooth colours
  icc-cmyk.pdf      ICCBased CMYK (Ghostscript's default CMYK profile)
  cmyk-jpeg.pdf     a CMYK JPEG with an Adobe APP14 marker, made by
                    Ghostscript's jpegcmyk device (inverted samples, as
                    Adobe applications write them) and Decode [1 0 1 0 1 0 1 0]
  rgb-2x2.pdf       a 2 x 2 DeviceRGB image (for the 2 x 2 to 3 x 3 case)

write(outdir) writes them and answers their file names; run as a script it
writes into the folder named by its first argument.
"""
import os
import subprocess
import sys
import tempfile
import zlib
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_pdf import pdf as build_pdf, write_all  # noqa: E402

SIZE = 400
CMYK_PROFILE = "/usr/share/color/icc/ghostscript/default_cmyk.icc"




def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def image_page(image_entries, data, extra=()):
    """A page placing image object 5 one inch wide at (36, 36)."""
    content = b"q 72 0 0 72 36 36 cm /Im Do Q"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 4 0 R "
        b"/Resources << /XObject << /Im 5 0 R >> >> >>",
        stream(b"", content),
        stream(b"/Type /XObject /Subtype /Image " + image_entries, data),
    ]
    objects.extend(extra)
    return build_pdf(objects)


def gray1_decode():
    rows = bytearray()
    for y in range(SIZE):
        bits = [((x // 40) + (y // 80)) % 2 for x in range(SIZE)]
        for i in range(0, SIZE, 8):
            byte = 0
            for bit in bits[i:i + 8]:
                byte = byte << 1 | bit
            rows.append(byte)
    entries = (b"/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 "
               b"/Decode [1 0] /Filter /FlateDecode" % (SIZE, SIZE))
    return image_page(entries, zlib.compress(bytes(rows)))


def indexed_rgb():
    palette = bytearray()
    for i in range(256):
        palette += bytes((i, (i * 3) % 256 if i < 85 else 255 - i, 255 - i))
    data = bytes(((x + y) * 255 // (2 * SIZE - 2)) for y in range(SIZE) for x in range(SIZE))
    entries = (b"/Width %d /Height %d /ColorSpace [/Indexed /DeviceRGB 255 <%s>] "
               b"/BitsPerComponent 8 /Filter /FlateDecode"
               % (SIZE, SIZE, palette.hex().upper().encode()))
    return image_page(entries, zlib.compress(data))


def icc_cmyk():
    with open(CMYK_PROFILE, "rb") as f:
        profile = f.read()
    data = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            data += bytes((x * 255 // SIZE, y * 255 // SIZE, (x + y) * 127 // SIZE,
                           64 if (x // 50 + y // 50) % 2 else 0))
    entries = (b"/Width %d /Height %d /ColorSpace [/ICCBased 6 0 R] /BitsPerComponent 8 "
               b"/Filter /FlateDecode" % (SIZE, SIZE))
    extra = [stream(b"/N 4 /Alternate /DeviceCMYK /Filter /FlateDecode",
                    zlib.compress(profile))]
    return image_page(entries, zlib.compress(bytes(data)), extra)


CMYK_PAGE_PS = b"""%!PS
<< /PageSize [400 400] >> setpagedevice
0 1 19 { /i exch def
  0 1 19 { /j exch def
    i 20 div j 20 div i j add 40 div 0.3 j 10 mod 5 lt { 0.5 mul } if setcmykcolor
    i 20 mul j 20 mul 20 20 rectfill
  } for
} for
0 0 0 1 setcmykcolor 40 40 120 60 rectfill
showpage
"""


def cmyk_jpeg():
    with tempfile.TemporaryDirectory() as work:
        ps = os.path.join(work, "page.ps")
        jpg = os.path.join(work, "page.jpg")
        with open(ps, "wb") as f:
            f.write(CMYK_PAGE_PS)
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpegcmyk",
                        "-r72", "-dJPEGQ=90", "-o", jpg, ps], check=True)
        with open(jpg, "rb") as f:
            data = f.read()
    if b"Adobe" not in data[:4096]:
        raise RuntimeError("the CMYK JPEG has no Adobe marker")
    entries = (b"/Width %d /Height %d /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
               b"/Decode [1 0 1 0 1 0 1 0] /Filter /DCTDecode" % (SIZE, SIZE))
    return image_page(entries, data)


def rgb_2x2():
    data = bytes((10, 20, 30, 110, 121, 131, 50, 61, 70, 201, 210, 223))
    return image_page(b"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", data)


FIXTURES = {
    "gray1-decode.pdf": gray1_decode,
    "indexed-rgb.pdf": indexed_rgb,
    "icc-cmyk.pdf": icc_cmyk,
    "cmyk-jpeg.pdf": cmyk_jpeg,
    "rgb-2x2.pdf": rgb_2x2,
}


def write(outdir):
    return write_all(outdir, FIXTURES)


if __name__ == "__main__":
    print("\n".join(write(sys.argv[1])))
