#!/usr/bin/env python3
# make_reports.py OUT_FOLDER
#
# Writes graphics made by the usual tools (and a few formats written here)
# into OUT_FOLDER/placed, a layout report OUT_FOLDER/layout.ks placing each
# of them once (page 1, key stream without tag), and OUT_FOLDER/expected.tsv:
# per placed file, in report order, the colour mode, size and resolution
# (pixels per inch) that its header states, taken from `exiftool -j -n`, and
# further facts:
#
#   FILE <tab> FORMAT <tab> CS <tab> WIDTH HEIGHT <tab> XRES YRES <tab> FACTS
#
# Resolutions are written with three decimals. A resolution the header does
# not state in absolute units is 0 0 for TIFF and 72 72 for JPEG and BMP; a
# Photoshop file states no size in the report (0 0). An EPS states size and
# colour mode in its %ImageData comment (else 0 0 and none), its resolution
# is the columns over the bounding box's width. exiftool does not read
# Scitex CT: ImageMagick gives its size and resolution.
#
# FACTS is "-" or NAME=VALUE words: "icc" (TIFF, EPS) the file holding the
# profile bytes exiftool extracts, or "none"; "style", "spot" and "pscm"
# (EPS) the EPS style, spot colours named (0/1) and PostScript colour
# management (0/1) as the script wrote them. An EPS colour mode that only
# DCS 1.0 plate comments state is the script's too.
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "keystream"))
import keystream as ks  # noqa: E402


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tiffs(folder):
    """TIFF by ImageMagick and tiffcp/tiffset: CMYK (LZW, ICC), RGB and
    YCbCr (JPEG compression), 1-bit, gray, CIE and ICC L*a*b*; units none,
    inch, centimetre."""
    base = os.path.join(folder, "base-cmyk.tif")
    run("convert", "-size", "40x30", "gradient:red-blue", "-colorspace", "CMYK",
        "-depth", "8", "-density", "300", "-units", "PixelsPerInch", base)
    out = []
    icc = "/usr/share/color/icc/ghostscript/default_cmyk.icc"
    path = os.path.join(folder, "cmyk-lzw-icc.tif")
    run("tiffcp", "-c", "lzw", base, path)
    if os.path.exists(icc):
        run("exiftool", "-q", "-overwrite_original", "-ICC_Profile<=" + icc, path)
    out.append(path)
    path = os.path.join(folder, "cmyk-cm.tif")
    run("tiffcp", "-c", "none", base, path)
    run("tiffset", "-s", "296", "3", path)
    run("tiffset", "-s", "282", "118.11", path)
    run("tiffset", "-s", "283", "118.11", path)
    out.append(path)
    path = os.path.join(folder, "cmyk-unit-none.tif")
    run("tiffcp", base, path)
    run("tiffset", "-s", "296", "1", path)
    out.append(path)
    rgb = os.path.join(folder, "base-rgb.tif")
    run("convert", "-size", "64x48", "gradient:red-blue", "-depth", "8", "-density", "150",
        "-units", "PixelsPerInch", rgb)
    path = os.path.join(folder, "rgb-jpeg.tif")
    run("tiffcp", "-c", "jpeg:r", "-r", "16", rgb, path)
    out.append(path)
    path = os.path.join(folder, "ycbcr-jpeg.tif")
    run("tiffcp", "-c", "jpeg", "-r", "16", rgb, path)
    out.append(path)
    path = os.path.join(folder, "bitmap.tif")
    run("convert", "-size", "33x17", "pattern:checkerboard", "-monochrome", "-density", "1200",
        "-units", "PixelsPerInch", path)
    out.append(path)
    path = os.path.join(folder, "gray.tif")
    run("convert", "-size", "20x10", "gradient:", "-colorspace", "Gray", "-depth", "8",
        "-density", "72", "-units", "PixelsPerInch", path)
    out.append(path)
    lab = os.path.join(folder, "base-lab.tif")
    run("convert", "-size", "30x20", "gradient:red-blue", "-colorspace", "Lab", "-depth", "8",
        "-density", "254", "-units", "PixelsPerInch", lab)
    path = os.path.join(folder, "cielab.tif")
    run("tiffcp", "-c", "lzw", lab, path)
    out.append(path)
    path = os.path.join(folder, "icclab.tif")
    run("tiffcp", "-c", "none", lab, path)
    run("tiffset", "-s", "262", "9", path)
    out.append(path)
    os.remove(base)
    os.remove(rgb)
    os.remove(lab)
    return out


def jpegs(folder):
    """JPEG by cjpeg (gray, RGB), its JFIF units set by exiftool (0, 1, 2),
    one with an EXIF resolution, one CMYK by ImageMagick."""
    out = []
    for name, source, units, res in (("jfif-none", "gray", 0, 2), ("jfif-inch", "rgb", 1, 300),
                                     ("jfif-cm", "gray", 2, 118)):
        ppm = os.path.join(folder, name + ".pnm")
        if source == "gray":
            run("convert", "-size", "30x20", "gradient:", "-colorspace", "Gray", "pgm:" + ppm)
        else:
            run("convert", "-size", "30x20", "gradient:red-blue", "ppm:" + ppm)
        path = os.path.join(folder, name + ".jpg")
        with open(path, "wb") as jpg:
            subprocess.run(["cjpeg", "-quality", "85", ppm], check=True, stdout=jpg)
        os.remove(ppm)
        run("exiftool", "-q", "-overwrite_original", "-JFIF:ResolutionUnit#=%d" % units,
            "-JFIF:XResolution=%d" % res, "-JFIF:YResolution=%d" % res, path)
        out.append(path)
    path = os.path.join(folder, "exif.jpg")
    run("convert", "-size", "50x40", "gradient:red-blue", path)
    run("exiftool", "-q", "-overwrite_original", "-JFIF:ResolutionUnit#=1",
        "-JFIF:XResolution=72", "-JFIF:YResolution=72", "-EXIF:XResolution=240",
        "-EXIF:YResolution=240", "-EXIF:ResolutionUnit#=2", path)
    out.append(path)
    path = os.path.join(folder, "cmyk.jpg")
    run("convert", "-size", "24x24", "gradient:red-blue", "-colorspace", "CMYK", "-density",
        "200", "-units", "PixelsPerInch", path)
    out.append(path)
    return out


def imagemagick(folder):
    """BMP (bitmap, RGB) and Photoshop (bitmap-like gray, RGB, CMYK)."""
    out = []
    for name, argv in (
            ("bitmap.bmp", ["-size", "32x16", "pattern:checkerboard", "-monochrome", "-type",
                            "bilevel", "-density", "118", "-units", "PixelsPerCentimeter"]),
            ("rgb.bmp", ["-size", "40x20", "gradient:red-blue", "-density", "300", "-units",
                         "PixelsPerInch"]),
            ("gray.psd", ["-size", "20x20", "gradient:", "-colorspace", "Gray", "-density", "300",
                          "-units", "PixelsPerInch"]),
            ("rgb.psd", ["-size", "20x20", "gradient:red-blue", "-density", "150", "-units",
                         "PixelsPerInch"]),
            ("cmyk.psd", ["-size", "20x20", "gradient:red-blue", "-colorspace", "CMYK",
                          "-density", "600", "-units", "PixelsPerInch"])):
        path = os.path.join(folder, name)
        run("convert", *argv, path)
        out.append(path)
    return out


EPS_MODES = {1: "DeviceGray", 2: "Lab", 3: "DeviceRGB", 4: "DeviceCMYK"}
SCT_MASKS = {7: "DeviceRGB", 8: "DeviceGray", 15: "DeviceCMYK"}


def ghostscript_eps(folder, name, components):
    """An EPS written by Ghostscript's eps2write: a 144 x 72 pt page with an
    8 x 4 image of 1, 3 or 4 components drawn over it."""
    source = os.path.join(folder, name + ".ps")
    samples = "".join("%02x" % ((i * 37) % 256) for i in range(8 * 4 * components))
    operator = {1: "image", 3: "false 3 colorimage", 4: "false 4 colorimage"}[components]
    with open(source, "w") as ps:
        ps.write("%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 144 72\n%%%%EndComments\n"
                 "gsave 144 72 scale 8 4 8 [8 0 0 4 0 0] {<%s>} %s grestore\nshowpage\n"
                 % (samples, operator))
    path = os.path.join(folder, name + ".eps")
    run("gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=eps2write",
        "-sOutputFile=" + path, source)
    os.remove(source)
    with open(path, "rb") as f:
        return path, f.read()


def insert_before(data, marker, text):
    at = data.index(marker)
    return data[:at] + text + data[at:]


def icc_section(profile):
    """A profile as %%BeginICCProfile section: "% " and 64 hex digits a line."""
    with open(profile, "rb") as f:
        data = f.read()
    lines = [b"%%BeginICCProfile: (profile) -1 Hex\n"]
    lines += [b"% " + data[i:i + 32].hex().upper().encode() + b"\n"
              for i in range(0, len(data), 32)]
    lines.append(b"%%EndICCProfile\n")
    return b"".join(lines)


def script_eps(header, body=b""):
    """A small EPS of a 144 x 72 pt box as the script writes it."""
    return (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\n"
            b"%%Creator: make_reports.py\n" + header + b"%%EndComments\n" + body +
            b"0 0 144 72 rectfill\nshowpage\n%%EOF\n")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def epss(folder):
    """EPS by eps2write with %ImageData, an ICC profile and spot colours, a
    DOS EPS around one with a TIFF preview, and DCS 1.0 and 2.0 files, a
    "level3" body line, written here. Returns (path, facts the script
    states) pairs: facts exiftool does not read from an EPS."""
    out = []
    rgb_profile = "/usr/share/color/icc/ghostscript/default_rgb.icc"
    path, data = ghostscript_eps(folder, "gs-rgb-icc", 3)
    data = insert_before(data, b"%%EndComments", b'%ImageData: 8 4 8 3 0 8 1 "beginimage"\n')
    data = insert_before(data, b"%%BeginProlog", icc_section(rgb_profile))
    out.append((write(path, data), {"style": "Composite", "spot": "0"}))
    path, data = ghostscript_eps(folder, "gs-gray-spots", 1)
    data = insert_before(data, b"%%EndComments",
                         b'%ImageData: 8 4 8 1 0 8 1 "beginimage"\n'
                         b"%%DocumentCustomColors: (Spot Orange)\n%%+ (Spot Green)\n"
                         b"%%CMYKCustomColor: 0 0.5 1 0 (Spot Orange)\n%%+ 1 0 1 0 (Spot Green)\n")
    out.append((write(path, data), {"style": "Composite", "spot": "1"}))

    # DOS EPS: the binary header, the PostScript of eps2write, a TIFF preview.
    _, postscript = ghostscript_eps(folder, "dos-cmyk", 4)
    postscript = insert_before(postscript, b"%%EndComments",
                               b'%ImageData: 8 4 8 4 0 8 1 "beginimage"\n')
    preview = os.path.join(folder, "preview.tif")
    run("convert", "-size", "8x4", "xc:gray", "-depth", "8", preview)
    with open(preview, "rb") as f:
        tiff = f.read()
    os.remove(preview)
    head = b"\xc5\xd0\xd3\xc6" + struct.pack("<6I", 30, len(postscript), 0, 0,
                                            30 + len(postscript), len(tiff)) + b"\xff\xff"
    out.append((write(os.path.join(folder, "dos-cmyk.eps"), head + postscript + tiff),
                {"style": "Composite", "spot": "0"}))

    # "level3" as the first token of a body line: PostScript colour management.
    path = write(os.path.join(folder, "level3.eps"), script_eps(
        b'%ImageData: 16 8 8 4 0 16 1 "beginimage"\n',
        b"/level3 /languagelevel where {pop languagelevel 3 ge} {false} ifelse def\n"
        b"level3 {0 0 0 1 setcmykcolor} if\n"))
    out.append((path, {"style": "Composite", "spot": "0", "pscm": "1"}))

    # DCS 1.0: the composite names its four plate files; it states CMYK.
    names = ("Cyan", "Magenta", "Yellow", "Black")
    plates = b""
    for plate in names:
        name = "dcs1." + plate[0]
        write(os.path.join(folder, name), script_eps(b""))
        plates += b"%%" + plate.encode() + b"Plate: " + name.encode() + b"\n"
    path = write(os.path.join(folder, "dcs1.eps"), script_eps(plates))
    out.append((path, {"style": "DCS1", "spot": "0", "pscm": "0", "cs": "DeviceCMYK"}))

    # DCS 2.0 in one file: the plates follow the composite at the offsets
    # its %%PlateFile comments give (ten digits each, so the size is known
    # before the offsets are).
    plate_data = [script_eps(b"%%%%PlateName: %s\n" % p.encode()) for p in names]
    image_data = b'%ImageData: 24 12 8 4 0 24 1 "beginimage"\n'
    template = b"".join(b"%%%%PlateFile: (%s) EPS #%010d %010d\n" % (p.encode(), 0, 0)
                        for p in names)
    composite_size = len(script_eps(image_data + template))
    at = composite_size
    comments = b""
    for plate, data in zip(names, plate_data):
        comments += b"%%%%PlateFile: (%s) EPS #%010d %010d\n" % (plate.encode(), at, len(data))
        at += len(data)
    composite = script_eps(image_data + comments)
    assert len(composite) == composite_size
    path = write(os.path.join(folder, "dcs2-single.eps"), composite + b"".join(plate_data))
    out.append((path, {"style": "DCS2Single", "spot": "0", "pscm": "0"}))

    # DCS 2.0 with each plate in a file of its own.
    comments = b""
    for plate, data in zip(names, plate_data):
        name = "dcs2-multi." + plate[0]
        write(os.path.join(folder, name), data)
        comments += b"%%%%PlateFile: (%s) EPS Local %s\n" % (plate.encode(), name.encode())
    path = write(os.path.join(folder, "dcs2-multi.eps"),
                 script_eps(b'%ImageData: 24 12 8 4 0 24 1 "beginimage"\n' + comments))
    out.append((path, {"style": "DCS2Multiple", "spot": "0", "pscm": "0"}))
    return out


def scts(folder):
    """Scitex CT written here: CMYK in inches, RGB and gray in centimetres.
    ImageMagick reads their size and resolution; the script states the
    colour mode of the separation mask it wrote."""
    out = []
    for name, units, mask, width, height, width_units, height_units in (
            ("cmyk-inch.sct", 1, 15, 60, 30, 0.2, 0.1),
            ("rgb-cm.sct", 0, 7, 40, 20, 0.508, 0.254),
            ("gray-cm.sct", 0, 8, 36, 18, 0.3048, 0.1524)):
        channels = {7: 3, 8: 1, 15: 4}[mask]
        data = (b"make_reports.py".ljust(80, b" ") + b"CT").ljust(1024, b"\0")
        data += bytes([units, channels]) + struct.pack(">H", mask)
        data += ("+%.10f" % height_units)[:14].ljust(14).encode()
        data += ("+%.10f" % width_units)[:14].ljust(14).encode()
        data += ("+%011d" % height).encode() + ("+%011d" % width).encode()
        data = data.ljust(2048, b"\0")
        # Line after line, each separation's samples of the line in turn.
        for y in range(height):
            for c in range(channels):
                data += bytes((x * 7 + y * 3 + c * 50) & 255 for x in range(width))
        out.append((write(os.path.join(folder, name), data), {"cs": SCT_MASKS[mask]}))
    return out


def identify(path):
    """Size and resolution in pixels per inch by ImageMagick."""
    text = subprocess.run(["identify", "-format", "%w %h %x %y %U", path], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height, xres, yres = int(text[0]), int(text[1]), float(text[2]), float(text[3])
    if text[4] == "PixelsPerCentimeter":
        xres, yres = xres * 2.54, yres * 2.54
    return width, height, xres, yres


def expected(path, kind, tags, stated, profiles):
    """The row of the file: format, colour mode, size and resolution from
    exiftool's tags (or what the script states), then the further facts
    checked: the ICC profile (a file of the bytes exiftool extracts, or
    "none") of TIFF and EPS, EPS style, spot colours and colour
    management."""
    width, height = tags.get("ImageWidth", 0), tags.get("ImageHeight", 0)
    xres, yres = float(tags.get("XResolution", 0)), float(tags.get("YResolution", 0))
    facts = []
    if kind == "TIFF":
        cs = {0: "DeviceGray", 1: "DeviceGray", 2: "DeviceRGB", 3: "DeviceRGB", 5: "DeviceCMYK",
              6: "DeviceRGB", 8: "Lab", 9: "Lab", 10: "Lab"}.get(
                  tags["PhotometricInterpretation"], "Undefined")
        factor = {2: 1.0, 3: 2.54}.get(tags.get("ResolutionUnit", 2), 0.0)
        xres, yres = xres * factor, yres * factor
        facts.append("icc=" + profiles.get(path, "none"))
    elif kind == "JPEG":
        cs = {1: "DeviceGray", 3: "DeviceRGB", 4: "DeviceCMYK"}[tags["ColorComponents"]]
        # The EXIF resolution, when there is one, stands over JFIF's.
        unit = tags.get("ResolutionUnit", 0)
        if "EXIF:XResolution" in tags:
            xres = float(tags["EXIF:XResolution"])
            yres = float(tags["EXIF:YResolution"])
            unit = tags.get("EXIF:ResolutionUnit", 2) - 1
        else:
            xres, yres = float(tags["JFIF:XResolution"]), float(tags["JFIF:YResolution"])
            unit = tags["JFIF:ResolutionUnit"]
        if unit == 2:
            xres, yres = xres * 2.54, yres * 2.54
        elif unit != 1:
            xres = yres = 72.0
    elif kind == "BMP":
        cs = "DeviceGray" if tags["BitDepth"] == 1 else "DeviceRGB"
        xres = tags["PixelsPerMeterX"] / 39.37007874015748 if tags["PixelsPerMeterX"] > 0 else 72.0
        yres = tags["PixelsPerMeterY"] / 39.37007874015748 if tags["PixelsPerMeterY"] > 0 else 72.0
    elif kind == "PSD":
        cs = {1: "DeviceGray", 3: "DeviceRGB", 4: "DeviceCMYK", 9: "Lab"}.get(tags["ColorMode"], "")
        width = height = 0
        xres, yres = float(tags["XResolution"]), float(tags["YResolution"])
    elif kind == "EPS":
        # %ImageData: columns rows depth mode ...; the resolution is the
        # columns over the bounding box's width.
        cs, width, height, xres, yres = "", 0, 0, 0.0, 0.0
        if "ImageData" in tags:
            fields = str(tags["ImageData"]).split()
            width, height = int(fields[0]), int(fields[1])
            cs = EPS_MODES.get(int(fields[3]), "")
            box = [float(v) for v in str(tags["BoundingBox"]).split()]
            xres = yres = width * 72.0 / abs(box[2] - box[0])
        cs = stated.get("cs", cs)
        facts.append("icc=" + profiles.get(path, "none"))
        facts += ["%s=%s" % (name, stated[name]) for name in ("style", "spot", "pscm")
                  if name in stated]
    elif kind == "SCT":
        cs = stated["cs"]
        width, height, xres, yres = identify(path)
    else:
        raise SystemExit("make_reports.py: unexpected file type " + kind)
    return "%s\t%s\t%s\t%d %d\t%.3f %.3f\t%s" % (path, kind, cs, width, height, xres, yres,
                                                 " ".join(facts) or "-")


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__ if __doc__ else "make_reports.py OUT_FOLDER")
    out = os.path.abspath(argv[1])
    placed = os.path.join(out, "placed")
    os.makedirs(placed, exist_ok=True)
    stated = {path: {} for path in tiffs(placed) + jpegs(placed) + imagemagick(placed)}
    stated.update(epss(placed))
    stated.update(scts(placed))
    files = list(stated)
    # exiftool does not know Scitex CT; the script names the format.
    known = [path for path in files if not path.endswith(".sct")]
    info = json.loads(subprocess.run(["exiftool", "-j", "-n", "-G1", "-a"] + known, check=True,
                                     capture_output=True).stdout)
    # The profiles exiftool extracts, one file each (none when there is none).
    icc = os.path.join(out, "icc")
    os.makedirs(icc, exist_ok=True)
    subprocess.run(["exiftool", "-q", "-q", "-b", "-ICC_Profile", "-w", icc + "/%f.%e.icc"] +
                   known, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    profiles = {}
    for path in files:
        candidate = os.path.join(icc, os.path.basename(path) + ".icc")
        if os.path.exists(candidate):
            profiles[path] = candidate
    by_file = {path: {} for path in files}
    for entry in info:
        tags = {}
        # Group-qualified names for the resolution tags, plain names for the rest.
        for key, value in entry.items():
            group, _, name = key.partition(":")
            if name:
                if name in ("XResolution", "YResolution", "ResolutionUnit"):
                    tags[("EXIF:" if group in ("IFD0", "ExifIFD") else "JFIF:") + name] = value
                    if group == "JFIF" or name not in tags:
                        tags[name] = value
                else:
                    tags.setdefault(name, value)
            else:
                tags.setdefault(key, value)
        if tags.get("FileType") == "TIFF":
            # A TIFF's tags are its own IFD0, never "EXIF" over JFIF.
            for name in ("XResolution", "YResolution", "ResolutionUnit"):
                if "EXIF:" + name in tags:
                    tags[name] = tags["EXIF:" + name]
        by_file[os.path.abspath(tags["SourceFile"])] = tags
    kinds = {path: "SCT" if path.endswith(".sct") else by_file[path]["FileType"]
             for path in files}
    lines = [expected(path, kinds[path], by_file[path], stated[path], profiles)
             for path in files]
    items = []
    for path in files:
        items.append(b"".join([
            ks.i32(1110, 210),
            ks.array(1111, *[ks.f64(None, v) for v in (1, 0, 0, 1, 0, 0)]),
            ks.f64(1112, 1), ks.f64(1113, 1), ks.record(1114),
            ks.flag(1560, kinds[path] != "EPS"), ks.text(1561, kinds[path]),
            ks.text(1570, path)]))
    pages = ks.record(10, ks.i32(120, 1), ks.record(140, *items))
    with open(os.path.join(out, "layout.ks"), "wb") as f:
        f.write(ks.stream(pages, tag=None))
    with open(os.path.join(out, "expected.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv)
