#!/usr/bin/env python3
# Writes the colour fixtures of the analysis tests into OUTDIR:
#   colour_spaces.pdf  two pages whose resources name the same indirect
#                      colour spaces: DeviceCMYK under a DefaultCMYK ICCBased
#                      space, Indexed on DeviceRGB, Separation "Spot Red",
#                      DeviceN (Cyan, Spot1, None), NChannel with Colorants,
#                      ICCBased N = 1, 3, 4, Lab, CalRGB, uncoloured Pattern
#   intents.pdf        OutputIntents: RGB, CMYK A, CMYK B, a damaged profile,
#                      a number
#   no_intents.pdf     a page and nothing else
#   pdfx_gs.pdf        Ghostscript's PDF/X output with CMYK A as its profile
#   expected.txt       "name md5" lines: the ICC profile IDs by the profile-ID
#                      rule (MD5 of the profile with flags, rendering intent
#                      and ID zeroed)
# Profiles come from libgs-common and icc-profiles-free.
import hashlib
import os
import shutil
import subprocess
import sys

# The project's one PDF writer for crafted files (bench/hostile/hostile_pdf.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "bench", "hostile"))
import hostile_pdf  # noqa: E402

GS_ICC = "/usr/share/color/icc/ghostscript/"
PROFILES = {
    "gray": GS_ICC + "default_gray.icc",
    "rgb": GS_ICC + "srgb.icc",
    "cmykA": GS_ICC + "ps_cmyk.icc",
    "cmykB": GS_ICC + "default_cmyk.icc",
    "freeRGB": "/usr/share/color/icc/sRGB.icc",
    "lab": GS_ICC + "lab.icc",
}


def profile_id(data):
    b = bytearray(data)
    b[44:48] = b"\0" * 4
    b[64:68] = b"\0" * 4
    b[84:100] = b"\0" * 16
    return hashlib.md5(bytes(b)).hexdigest().upper()


class Pdf:
    """Objects by number; numbers left out are written as null objects, since
    the shared writer numbers the objects it is given from 1."""

    def __init__(self):
        self.objects = {}

    def add(self, num, body):
        self.objects[num] = body if isinstance(body, bytes) else body.encode("latin-1")

    def stream(self, num, dict_text, data):
        self.add(num, hostile_pdf.stream(data, dict_text.encode("latin-1")))

    def write(self, path):
        count = max(self.objects)
        hostile_pdf.write_pdf(path, [self.objects.get(n, b"null") for n in range(1, count + 1)])


def page_content(names):
    # Paints a small rectangle in each named space, so viewers meet them too.
    ops = ["0 0 0 1 k 0 0 10 10 re f"]
    for name in names:
        ops.append("/%s cs 0 0 5 5 re f" % name)
    return "\n".join(ops).encode("latin-1")


def colour_spaces(outdir, expected):
    pdf = Pdf()
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
    icc = {}
    for num, key, n in ((10, "cmykA", 4), (12, "rgb", 3), (14, "gray", 1)):
        data = open(PROFILES[key], "rb").read()
        icc[n] = profile_id(data)
        pdf.stream(num, "/N %d" % n, data)
    pdf.add(11, "[/ICCBased 10 0 R]")
    pdf.add(13, "[/ICCBased 12 0 R]")
    pdf.add(15, "[/ICCBased 14 0 R]")
    pdf.add(16, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]")
    pdf.add(17, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.91 0.76 0] /N 1 >>")
    pdf.add(18, "[/Separation /Spot#20Red /DeviceCMYK 17 0 R]")
    # (c, s, none) -> (c, 0.5 s, 0, 0.2 s)
    prog = b"{ pop dup 0.5 mul exch 0.2 mul 0 exch }"
    pdf.stream(19, "/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", prog)
    pdf.add(20, "[/DeviceN [/Cyan /Spot1 /None] /DeviceCMYK 19 0 R]")
    # (m, s) -> (0, m, 0, 0); Spot2's own look comes from its Colorants entry.
    prog2 = b"{ pop 0 exch 0 0 }"
    pdf.stream(22, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", prog2)
    pdf.add(24, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0 0.4 0] /N 1 >>")
    pdf.add(23, "[/Separation /Spot2 /DeviceCMYK 24 0 R]")
    pdf.add(21, "[/DeviceN [/Magenta /Spot2] /DeviceCMYK 22 0 R "
                "<< /Subtype /NChannel /Colorants << /Spot2 23 0 R >> >>]")
    pdf.add(25, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]")
    pdf.add(26, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]")
    pdf.add(27, "[/Pattern /DeviceRGB]")
    # A second DeviceN with Spot1: still one pending Spot1 per page.
    prog3 = b"{ exch 0 exch 0 4 -1 roll }"
    pdf.stream(28, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", prog3)
    pdf.add(29, "[/DeviceN [/Spot1 /Black] /DeviceCMYK 28 0 R]")
    # An ICCBased Lab profile with components below zero.
    pdf.stream(30, "/N 3 /Range [0 100 -128 127 -128 127]", open(PROFILES["lab"], "rb").read())
    pdf.add(31, "[/ICCBased 30 0 R]")
    first = ["CSIdx", "CSSpot", "CSDN", "CSNC", "CSG", "CSRGB", "CSCMYK", "CSLab", "CSCal", "CSPat",
             "CSDN2", "CSLabICC"]
    refs = {"CSIdx": 16, "CSSpot": 18, "CSDN": 20, "CSNC": 21, "CSG": 15, "CSRGB": 13,
            "CSCMYK": 11, "CSLab": 25, "CSCal": 26, "CSPat": 27, "CSDN2": 29, "CSLabICC": 31}
    second = ["CSSpot", "CSDN", "CSLab"]
    for page, content, names in ((3, 5, first), (4, 6, second)):
        spaces = " ".join("/%s %d 0 R" % (n, refs[n]) for n in names)
        pdf.add(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents %d 0 R "
                      "/Resources << /ColorSpace << /DefaultCMYK 11 0 R %s >> >> >>" % (content, spaces))
        pdf.stream(content, "", page_content([n for n in names if n != "CSPat"]))
    pdf.write(os.path.join(outdir, "colour_spaces.pdf"))
    expected.append("icc1 " + icc[1])
    expected.append("icc3 " + icc[3])
    expected.append("icc4 " + icc[4])


def one_page(pdf, catalog_extra=""):
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R %s >>" % catalog_extra)
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")


def intents(outdir, expected):
    pdf = Pdf()
    one_page(pdf, "/OutputIntents [10 0 R 11 0 R 12 0 R 13 0 R 42]")
    entries = ((10, 20, "rgb", "sRGB IEC61966-2.1"), (11, 21, "cmykA", "CMYK A"),
               (12, 22, "cmykB", "CMYK B"))
    for num, stream, key, ident in entries:
        data = open(PROFILES[key], "rb").read()
        expected.append("intent_%s %s" % (key, profile_id(data)))
        n = {"rgb": 3}.get(key, 4)
        pdf.stream(stream, "/N %d" % n, data)
        pdf.add(num, "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (%s) "
                     "/Info (%s info) /RegistryName (http://www.color.org) "
                     "/DestOutputProfile %d 0 R >>" % (ident, ident, stream))
    # A profile cut short: its header claims more bytes than there are.
    damaged = open(PROFILES["cmykA"], "rb").read()[:200]
    pdf.stream(23, "/N 4", damaged)
    pdf.add(13, "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Damaged) "
                "/DestOutputProfile 23 0 R >>")
    pdf.write(os.path.join(outdir, "intents.pdf"))
    plain = Pdf()
    one_page(plain)
    plain.write(os.path.join(outdir, "no_intents.pdf"))


def ghostscript_pdfx(outdir, expected):
    gs = shutil.which("gs")
    if gs is None:
        return
    lib = None
    for root, _dirs, files in os.walk("/usr/share/ghostscript"):
        if "PDFX_def.ps" in files:
            lib = os.path.join(root, "PDFX_def.ps")
            break
    if lib is None:
        return
    profile = PROFILES["cmykA"]
    text = open(lib, "r", encoding="latin-1").read()
    text = text.replace("(ISO Coated sb.icc)", "(%s)" % profile)
    definitions = os.path.join(outdir, "pdfx_definitions.ps")
    with open(definitions, "w", encoding="latin-1") as f:
        f.write(text)
    page = os.path.join(outdir, "pdfx_page.ps")
    with open(page, "w") as f:
        f.write("%!PS\n0 0 0 1 setcmykcolor 10 10 100 100 rectfill showpage\n")
    out = os.path.join(outdir, "pdfx_gs.pdf")
    subprocess.run([gs, "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "--permit-file-read=" + profile,
                    "-dPDFX", "-sDEVICE=pdfwrite", "-sColorConversionStrategy=CMYK",
                    "-sOutputFile=" + out, definitions, page],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    expected.append("gs_intent " + profile_id(open(profile, "rb").read()))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_colour_fixtures.py OUTDIR")
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    expected = []
    colour_spaces(outdir, expected)
    intents(outdir, expected)
    ghostscript_pdfx(outdir, expected)
    with open(os.path.join(outdir, "expected.txt"), "w") as f:
        f.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main()
