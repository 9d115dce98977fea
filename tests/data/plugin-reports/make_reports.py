#!/usr/bin/env python3
# make_reports.py OUT_FOLDER [ENTRIES]
#
# Writes the layout plug-in reports of placed graphics that the reader tests
# use, with the placed files they name, into OUT_FOLDER:
#   placed/cmyk.tif     CMYK TIFF (LZW) carrying an ICC profile (tiffcp)
#   placed/photo.jpg    RGB JPEG without a profile (cjpeg)
#   placed/editor.eps   image-editor EPS, DCS 2 with plate comments
#   placed/spots.psd    layered-editor file in CMYK with two spot channels
#   placed/vector.pdf   one-page PDF
#   profiles/           default_cmyk.icc (the process profile) and
#                       ps_cmyk.icc (another CMYK profile), from libgs-common
#   layout.json         8 page items (vec, txt, img and the five placed
#                       files) and 9 fonts: every file type and every status
#   mismatch.json       a plug-in speaking another protocol version
#   hostile.json        a relative path, a FIFO (also as profile), /dev/zero,
#                       a folder, pages -1 and past the end, then ENTRIES
#                       (default 100000) entries naming the FIFO or lying
#                       past the last page
#   fifo                the FIFO the hostile report names
# Paths in the reports are absolute paths inside OUT_FOLDER, except the
# relative one, which climbs from any working folder to placed/cmyk.tif.
# The tests read the documents as 4 pages long.
import json
import os
import shutil
import struct
import subprocess
import sys

ICC_FOLDER = "/usr/share/color/icc/ghostscript"
PAGES = 4


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)


def tiff_with_profile(path, width, height, profile):
    """A strip-per-image CMYK TIFF, 8 bits per ink, with the profile in
    tag 34675; little-endian, uncompressed."""
    pixels = bytes((x * 7 + y * 3 + c * 50) & 255
                   for y in range(height) for x in range(width) for c in range(4))
    entries = []  # (tag, type, count, value bytes)

    def short(tag, *values):
        entries.append((tag, 3, len(values), struct.pack("<%dH" % len(values), *values)))

    def long(tag, value):
        entries.append((tag, 4, 1, struct.pack("<I", value)))

    def rational(tag, num, den):
        entries.append((tag, 5, 1, struct.pack("<II", num, den)))

    data_offset = 8
    profile_offset = data_offset + len(pixels)
    ifd_offset = profile_offset + len(profile) + (len(profile) & 1)
    long(256, width)
    long(257, height)
    short(258, 8, 8, 8, 8)
    short(259, 1)
    short(262, 5)  # separated
    long(273, data_offset)
    short(277, 4)
    long(278, height)
    long(279, len(pixels))
    rational(282, 300, 1)
    rational(283, 300, 1)
    short(284, 1)
    short(296, 2)
    entries.append((34675, 7, len(profile), None))
    entries.sort(key=lambda e: e[0])

    extra = bytearray()
    extra_base = ifd_offset + 2 + 12 * len(entries) + 4
    ifd = bytearray(struct.pack("<H", len(entries)))
    for tag, kind, count, value in entries:
        if tag == 34675:
            ifd += struct.pack("<HHII", tag, kind, count, profile_offset)
        elif len(value) <= 4:
            ifd += struct.pack("<HHI", tag, kind, count) + value.ljust(4, b"\0")
        else:
            ifd += struct.pack("<HHII", tag, kind, count, extra_base + len(extra))
            extra += value
    ifd += struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", ifd_offset))
        f.write(pixels)
        f.write(profile + (b"\0" if len(profile) & 1 else b""))
        f.write(ifd + extra)


def ppm(path, width, height):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(bytes((x * 9 + c * 80 + y) & 255
                      for y in range(height) for x in range(width) for c in range(3)))


def dcs2_eps(path):
    body = (
        "%!PS-Adobe-3.1 EPSF-3.0\n"
        "%%Creator: Sample photoshop editor 24.0\n"
        "%%Title: editor.eps\n"
        "%%BoundingBox: 0 0 72 72\n"
        "%%DocumentProcessColors: Cyan Magenta Yellow Black\n"
        "%%CMYKCustomColor: 1 0 0 0 (Spot Blue)\n"
        "%%PlateFile: (Cyan) EPS Inline\n"
        "%%PlateFile: (Magenta) EPS Inline\n"
        "%%PlateFile: (Yellow) EPS Inline\n"
        "%%PlateFile: (Black) EPS Inline\n"
        "%%EndComments\n"
        "% PostScript colour management: setcolorspace with a CIE-based space\n"
        "[/CIEBasedDEFG << >>] pop\n"
        "0 0 0 1 setcmykcolor 0 0 72 72 rectfill\n"
        "%%EOF\n")
    with open(path, "w") as f:
        f.write(body)


def psd_with_spots(path, width, height):
    """A flat PSD: CMYK plus two spot channels (8 bits), raw image data."""
    channels = 6
    out = bytearray(b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, height, width, 8, 4))
    out += struct.pack(">I", 0)  # colour mode data
    names = b"".join(bytes([len(n)]) + n for n in (b"Spot Blue", b"Spot Gold"))
    resource = b"8BIM" + struct.pack(">H", 1006) + b"\0\0" + struct.pack(">I", len(names))
    resource += names + (b"\0" if len(names) & 1 else b"")
    out += struct.pack(">I", len(resource)) + resource
    out += struct.pack(">I", 0)  # layer and mask information
    out += struct.pack(">H", 0)  # raw
    out += bytes(((i * 37) & 255) for i in range(width * height * channels))
    with open(path, "wb") as f:
        f.write(out)


def one_page_pdf(path):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "..", "..", "bench", "hostile"))
    import hostile_pdf
    hostile_pdf.one_page_pdf(path, b"0 0 1 rg 10 10 50 50 re f")


def item(kind, page, problems=(), matrix=None, **fields):
    entry = {"type": kind, "page": page, "problems": list(problems)}
    if matrix is not None:
        entry["m"] = {"v": [float(v) for v in matrix]}
    entry.update(fields)
    return entry


def write_json(path, report, compact=False):
    with open(path, "w") as f:
        if compact:
            json.dump(report, f, separators=(",", ":"))
        else:
            json.dump(report, f, indent=1)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_reports.py OUT_FOLDER [ENTRIES]")
    out = os.path.abspath(sys.argv[1])
    entries = int(sys.argv[2]) if len(sys.argv) == 3 else 100000
    placed = os.path.join(out, "placed")
    profiles = os.path.join(out, "profiles")
    os.makedirs(placed, exist_ok=True)
    os.makedirs(profiles, exist_ok=True)

    for name in ("default_cmyk.icc", "ps_cmyk.icc"):
        shutil.copyfile(os.path.join(ICC_FOLDER, name), os.path.join(profiles, name))
    process = os.path.join(profiles, "default_cmyk.icc")
    other = os.path.join(profiles, "ps_cmyk.icc")

    raw = os.path.join(out, "raw.tif")
    with open(process, "rb") as f:
        tiff_with_profile(raw, 16, 8, f.read())
    tif = os.path.join(placed, "cmyk.tif")
    run("tiffcp", "-c", "lzw", raw, tif)
    run("tiffset", "-s", "305", "layout fixture", tif)  # Software
    os.remove(raw)

    source = os.path.join(out, "photo.ppm")
    ppm(source, 24, 16)
    jpg = os.path.join(placed, "photo.jpg")
    run("cjpeg", "-quality", "80", "-outfile", jpg, source)
    os.remove(source)

    eps = os.path.join(placed, "editor.eps")
    dcs2_eps(eps)
    psd = os.path.join(placed, "spots.psd")
    psd_with_spots(psd, 8, 8)
    pdf = os.path.join(placed, "vector.pdf")
    one_page_pdf(pdf)

    layout = {
        "structure": {"pageItems": [
            item("vec", 0, ["", "LightVectorOverprint"], [1, 0, 0, 1, 10, 20]),
            item("txt", 1, ["WhiteTextOverprint"], [2, 0, 0, 2, 0, 0]),
            item("img", 2),
            item("placed", 0, [], [0.5, 0, 0, 0.5, 100, 200], knowables=63, file=tif,
                 gformat="TIFF", CS="DeviceCMYK", creator="tiffcp", iccPath=process,
                 comp="LZW", originalRes=[300.0, 300.0], mask=False),
            item("placed", 1, [], None, knowables=63, file=jpg, gformat="JPEG",
                 CS="DeviceRGB", creator="cjpeg", comp="JPEG", originalRes=[72.0, 96.0]),
            item("placed", 2, [], None, knowables=31, file=eps, gformat="EPS",
                 CS="DeviceCMYK", epsStyle="DCS2Multiple", creator="Sample photoshop editor 24.0",
                 PSCMUsed=True, containsSpot=True),
            item("placed", 3, [], None, knowables=63, file=psd, gformat="PSD",
                 CS="DeviceCMYK", creator="Sample photoshop editor 24.0", containsSpot=True,
                 iccPath=other, originalRes=[150.0]),
            item("placed", 3, ["OPIDetected"], None, knowables=1, file=pdf, gformat="PDF"),
        ]},
        "fonts": [
            {"printerFontName": "MinionPro-Regular", "fontFileType": "Type1",
             "fontStatus": "Installed"},
            {"printerFontName": "ArialMT", "fontFileType": "TrueType",
             "fontStatus": "NotAvailable"},
            {"printerFontName": "Ryumin-Light", "fontFileType": "CID",
             "fontStatus": "Fauxed"},
            {"printerFontName": "Chicago", "fontFileType": "Bitmap",
             "fontStatus": "Substituted"},
            {"printerFontName": "Futo-Go", "fontFileType": "OCF", "fontStatus": "Installed"},
            {"printerFontName": "MyriadPro-Bold", "fontFileType": "OpenTypeCFF",
             "fontStatus": "Installed"},
            {"printerFontName": "KozGoPr6N-Medium", "fontFileType": "OpenTypeCID",
             "fontStatus": "NotAvailable"},
            {"printerFontName": "SegoeUI", "fontFileType": "OpenTypeTrueType",
             "fontStatus": "Borrowed"},
            {"fontFileType": "Undefined", "fontStatus": "Substituted"},
        ],
    }
    write_json(os.path.join(out, "layout.json"), layout)

    mismatch = {"protocolMismatch": True,
                "structure": {"pageItems": [item("vec", 0, ["LightVectorOverprint"])]}}
    write_json(os.path.join(out, "mismatch.json"), mismatch)

    fifo = os.path.join(out, "fifo")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    folder = os.path.join(out, "placed")
    # From any working folder: enough ".." to reach the root, then the path.
    relative = "../" * (out.count("/") + 64) + tif.lstrip("/")
    hostile_items = [
        item("placed", 0, [], None, knowables=63, file=relative, gformat="TIFF",
             CS="DeviceCMYK", iccPath=relative, originalRes=[300.0, 300.0]),
        item("placed", 0, [], None, knowables=63, file=fifo, gformat="TIFF",
             CS="DeviceCMYK", iccPath=fifo, originalRes=[300.0, 300.0]),
        item("placed", 1, [], None, knowables=63, file="/dev/zero", gformat="JPEG",
             CS="DeviceRGB", iccPath="/dev/zero", originalRes=[72.0, 72.0]),
        item("placed", 2, [], None, knowables=63, file=folder, gformat="PSD",
             CS="DeviceCMYK", iccPath=folder),
        item("vec", -1, ["LightVectorOverprint"]),
        item("placed", PAGES, ["OPIDetected"], None, knowables=63, file=tif, gformat="TIFF"),
    ]
    for i in range(entries):
        if i % 2:
            hostile_items.append(item("txt", PAGES + i, ["WhiteTextOverprint"]))
        else:
            hostile_items.append(item("placed", i % PAGES, [], None, knowables=1, file=fifo,
                                      gformat="EPS", CS="DeviceGray", iccPath=fifo))
    write_json(os.path.join(out, "hostile.json"), {"structure": {"pageItems": hostile_items}},
               compact=True)


if __name__ == "__main__":
    main()
