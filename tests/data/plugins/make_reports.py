#!/usr/bin/env python3
# make_reports.py OUT_FOLDER
#
# Writes graphics made by the usual tools into OUT_FOLDER/placed, a layout
# report OUT_FOLDER/layout.ks placing each of them once (page 1, key stream
# without tag), and OUT_FOLDER/expected.tsv: per placed file, in report
# order, the colour mode, size and resolution (pixels per inch) that its
# header states, taken from `exiftool -j -n`:
#
#   FILE <tab> FORMAT <tab> CS <tab> WIDTH HEIGHT <tab> XRES YRES
#
# Resolutions are written with three decimals. A resolution the header does
# not state in absolute units is 0 0 for TIFF and 72 72 for JPEG and BMP; a
# Photoshop file states no size in the report (0 0).
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "keystream"))
import keystream as ks  # noqa: E402


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tiffs(folder):
    """TIFF by ImageMagick and tiffcp/tiffset: CMYK (LZW, ICC), RGB
    (JPEG compression), 1-bit, gray; units none, inch, centimetre."""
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
    path = os.path.join(folder, "bitmap.tif")
    run("convert", "-size", "33x17", "pattern:checkerboard", "-monochrome", "-density", "1200",
        "-units", "PixelsPerInch", path)
    out.append(path)
    path = os.path.join(folder, "gray.tif")
    run("convert", "-size", "20x10", "gradient:", "-colorspace", "Gray", "-depth", "8",
        "-density", "72", "-units", "PixelsPerInch", path)
    out.append(path)
    os.remove(base)
    os.remove(rgb)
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


def expected(path, tags):
    """FORMAT, CS, size and resolution of the file from exiftool's tags."""
    kind = tags["FileType"]
    width, height = tags.get("ImageWidth", 0), tags.get("ImageHeight", 0)
    xres, yres = float(tags.get("XResolution", 0)), float(tags.get("YResolution", 0))
    if kind == "TIFF":
        cs = {0: "DeviceGray", 1: "DeviceGray", 2: "DeviceRGB", 3: "DeviceRGB", 5: "DeviceCMYK",
              9: "Lab"}.get(tags["PhotometricInterpretation"], "Undefined")
        factor = {2: 1.0, 3: 2.54}.get(tags.get("ResolutionUnit", 2), 0.0)
        xres, yres = xres * factor, yres * factor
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
    else:
        raise SystemExit("make_reports.py: unexpected file type " + kind)
    return "%s\t%s\t%s\t%d %d\t%.3f %.3f" % (path, kind, cs, width, height, xres, yres)


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__ if __doc__ else "make_reports.py OUT_FOLDER")
    out = os.path.abspath(argv[1])
    placed = os.path.join(out, "placed")
    os.makedirs(placed, exist_ok=True)
    files = tiffs(placed) + jpegs(placed) + imagemagick(placed)
    info = json.loads(subprocess.run(["exiftool", "-j", "-n", "-G1", "-a"] + files, check=True,
                                     capture_output=True).stdout)
    by_file = {}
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
        if tags["FileType"] == "TIFF":
            # A TIFF's tags are its own IFD0, never "EXIF" over JFIF.
            for name in ("XResolution", "YResolution", "ResolutionUnit"):
                if "EXIF:" + name in tags:
                    tags[name] = tags["EXIF:" + name]
        by_file[os.path.abspath(tags["SourceFile"])] = tags
    lines = [expected(path, by_file[path]) for path in files]
    items = []
    for path in files:
        kind = by_file[path]["FileType"]
        items.append(b"".join([
            ks.i32(1110, 210),
            ks.array(1111, *[ks.f64(None, v) for v in (1, 0, 0, 1, 0, 0)]),
            ks.f64(1112, 1), ks.f64(1113, 1), ks.record(1114),
            ks.flag(1560, True), ks.text(1561, kind), ks.text(1570, path)]))
    pages = ks.record(10, ks.i32(120, 1), ks.record(140, *items))
    with open(os.path.join(out, "layout.ks"), "wb") as f:
        f.write(ks.stream(pages, tag=None))
    with open(os.path.join(out, "expected.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv)
