#!/usr/bin/env python3
# n: 16000
# what: one Tj of N characters in an embedded Type 1 sans (Nimbus Sans as Helvetica) on one page
"""Writes a one-page document whose content shows one string of N
characters with one Tj, in a Type 1 font embedded whole: Nimbus Sans from
the system, under the name Helvetica, whose metrics it shares. The string
is set at 4 points and breaks no line, so most of it runs off the page to
the right; the glyphs still count for whatever draws, measures or outlines
the text operator by operator (text to outlines writes a path for each)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_pdf import arguments, one_page_pdf, stream  # noqa: E402

FONT = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
METRICS = FONT[:-3] + ".afm"
# Printable ASCII without the three characters a literal string escapes.
ALPHABET = bytes(c for c in range(0x21, 0x7F) if c not in b"()\\")


def font_program():
    """The program and its three lengths: the clear part up to eexec and
    its line end, the encrypted part, the trailer of zeros."""
    try:
        with open(FONT, "rb") as f:
            data = f.read()
    except OSError as e:
        sys.exit("make_long_text_show.py: %s (fonts-urw-base35)" % e)
    clear = data.index(b"eexec") + len(b"eexec")
    while data[clear:clear + 1] in (b"\r", b"\n"):
        clear += 1
    end = data.rindex(b"cleartomark")
    while data[end - 1:end] in (b"0", b"\r", b"\n", b" "):
        end -= 1
    return data, clear, end - clear, len(data) - end


def widths():
    """The widths of codes 32 to 126 in WinAnsiEncoding, from the metrics
    file: by code as the font encodes them, but for the two codes whose
    glyph WinAnsiEncoding names otherwise."""
    by_code, by_name = {}, {}
    try:
        with open(METRICS, encoding="latin-1") as f:
            for line in f:
                if not line.startswith("C "):
                    continue
                fields = dict(item.strip().split(" ", 1) for item in line.split(";") if item.strip())
                by_code[int(fields["C"])] = int(float(fields["WX"]))
                by_name[fields["N"]] = int(float(fields["WX"]))
    except OSError as e:
        sys.exit("make_long_text_show.py: %s (fonts-urw-base35)" % e)
    row = [by_code.get(code, 0) for code in range(32, 127)]
    row[0x27 - 32] = by_name.get("quotesingle", row[0x27 - 32])
    row[0x60 - 32] = by_name.get("grave", row[0x60 - 32])
    return " ".join(str(w) for w in row)


def main():
    n, out = arguments("make_long_text_show.py")
    text = bytes(ALPHABET[i % len(ALPHABET)] for i in range(n))
    content = b"0 g BT /F1 4 Tf 10 700 Td (" + text + b") Tj ET\n"
    program, length1, length2, length3 = font_program()
    one_page_pdf(
        out,
        content,
        "/Font << /F1 5 0 R >>",
        [
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
            "/FirstChar 32 /LastChar 126 /Widths [%s] /FontDescriptor 6 0 R >>" % widths(),
            "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
            "/FontBBox [-200 -300 1100 1000] /ItalicAngle 0 /Ascent 718 /Descent -207 "
            "/CapHeight 718 /StemV 88 /FontFile 7 0 R >>",
            stream(program, b"/Length1 %d /Length2 %d /Length3 %d" % (length1, length2, length3),
                   compress=True),
        ],
    )


if __name__ == "__main__":
    main()
