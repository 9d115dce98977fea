#!/usr/bin/env python3
"""Checks the structure report of pdf-analyse: pdf_analyse_check.py
PDF_ANALYSE SAMPLE_DIR.

Runs pdf-analyse twice with --json on a crafted file (spot and DeviceN
colours, a shading, forms with a transparency group, an image drawn twice,
an inline image, names that are not UTF-8 and hold control bytes) and on
the sample files, and checks that each report is strict JSON (UTF-8, no NaN
or infinity), that every cross reference is an index into its list, and
that the two runs wrote the same bytes. With --report FILE it checks one
report written before (tools/run-pdf-analyse-corpus)."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile"))
import hostile_pdf  # noqa: E402

SPOT = (b"[/Separation /Gr#FCn#01 /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        b"/C0 [0 0 0 0] /C1 [1 0 1 0] /N 1 >>]")
DEVICEN = b"[/DeviceN [/Cyan /Gold] /DeviceCMYK 9 0 R]"


def crafted(path):
    content = (b"q /GS0 gs /CS0 cs 1 scn 10 10 50 50 re f Q "
               b"/CS1 cs 0.5 0.5 scn 70 10 20 20 re f "
               b"BT /F1 12 Tf 10 150 Td (Caf\xe9) Tj ET "
               b"BT 10 120 Td (no font) Tj ET "
               b"q 20 0 0 20 100 100 cm /Im#E9 Do Q q 20 0 0 20 130 100 cm /Im#E9 Do Q "
               b"q /Sh0 sh Q /Fm0 Do "
               b"q 10 0 0 10 150 150 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x00\xff EI Q")
    for i in range(12):  # stripes of a blend
        content += b" %.4f 0 0 0 k %d 40 5 30 re f" % (0.1 + i * 0.0005, 100 + 5 * i)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /TrimBox [5 5 195 195] "
        b"/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im#E9 6 0 R "
        b"/Fm0 7 0 R >> /ColorSpace << /CS0 " + SPOT + b" /CS1 " + DEVICEN + b" >> "
        b"/Shading << /Sh0 8 0 R >> /ExtGState << /GS0 << /OP true /ca 0.5 >> >> >> >>",
        hostile_pdf.stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Caf#E9#0A >>",
        hostile_pdf.stream(b"\x10\x80\xf0\x20", b"/Type /XObject /Subtype /Image /Width 2 "
                           b"/Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8"),
        hostile_pdf.stream(b"0 0 1 rg 0 0 10 10 re f /F1 1 Tf", b"/Type /XObject /Subtype /Form "
                           b"/BBox [0 0 20 20] /Group << /S /Transparency /CS /DeviceRGB >> "
                           b"/Resources << /Font << /F1 5 0 R >> >>"),
        b"<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 100 0] /Function "
        b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >> >>",
        # Cyan and Gold to CMYK: c g -> c 0 g 0.
        hostile_pdf.stream(b"{ exch 0 3 -1 roll 0 }", b"/FunctionType 4 /Domain [0 1 0 1] "
                           b"/Range [0 1 0 1 0 1 0 1]"),
    ]
    hostile_pdf.write_pdf(path, objects)


def reject_constant(name):
    raise ValueError("not JSON: " + name)


def check_colour(colour, counts, where, errors):
    in_range(colour.get("colourspace"), counts["colourspaces"], where + ".colourspace", errors)
    in_range(colour.get("patternShading"), counts["shadings"], where + ".patternShading", errors)


def in_range(value, count, where, errors):
    if value is None:
        return
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value < count:
        errors.append("%s = %r is not an index below %d" % (where, value, count))


def check_space(space, counts, where, errors):
    for link in ("base", "alt", "default"):
        value = space.get(link)
        if isinstance(value, dict):
            check_space(value, counts, where + "." + link, errors)
        else:
            in_range(value, counts["colourspaces"], where + "." + link, errors)


def check_report(report, errors):
    section = report.get("structure")
    if not isinstance(section, dict):
        errors.append("no structure section")
        return
    lists = {name: section.get(name, []) for name in
             ("colourspaces", "colours", "shadings", "fonts", "pageItems")}
    for name, values in lists.items():
        if not isinstance(values, list):
            errors.append("%s is not an array" % name)
            return
    counts = {name: len(values) for name, values in lists.items()}
    for i, space in enumerate(lists["colourspaces"]):
        check_space(space, counts, "colourspaces[%d]" % i, errors)
    for i, colour in enumerate(lists["colours"]):
        check_colour(colour, counts, "colours[%d]" % i, errors)
    for i, shading in enumerate(lists["shadings"]):
        in_range(shading.get("colourspace"), counts["colourspaces"],
                 "shadings[%d].colourspace" % i, errors)
        for k, colour in enumerate(shading.get("colours", [])):
            check_colour(colour, counts, "shadings[%d].colours[%d]" % (i, k), errors)
    references = {"fill": "colours", "stroke": "colours", "shading": "shadings",
                  "font": "fonts", "colourspace": "colourspaces", "parent": "pageItems"}
    for i, item in enumerate(lists["pageItems"]):
        for field, target in references.items():
            in_range(item.get(field), counts[target], "pageItems[%d].%s" % (i, field), errors)
        if item.get("parent") == i:
            errors.append("pageItems[%d] is its own parent" % i)


def run(tool, pdf, out):
    result = subprocess.run([tool, pdf, "--json", out], capture_output=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError("%s exited %d: %s" % (pdf, result.returncode,
                                                  result.stderr.decode(errors="replace")))
    with open(out, "rb") as f:
        return f.read(), result.stdout.decode()


def check_file(path):
    """--report FILE: checks one report; prints the problems, exit 1 when
    there are any."""
    errors = []
    try:
        with open(path, "rb") as f:
            report = json.loads(f.read().decode("utf-8"), parse_constant=reject_constant)
        check_report(report, errors)
    except ValueError as e:
        errors.append("not strict JSON: %s" % e)
    for e in errors[:5]:
        print(e)
    sys.exit(1 if errors else 0)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--report":
        check_file(sys.argv[2])
    if len(sys.argv) != 3:
        sys.exit("usage: pdf_analyse_check.py PDF_ANALYSE SAMPLE_DIR | --report FILE")
    tool, samples = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        craft = os.path.join(work, "crafted.pdf")
        crafted(craft)
        files = [craft] + [os.path.join(samples, name) for name in
                           ("ghostscript.pdf", "objstm.pdf", "linearized.pdf")]
        for pdf in files:
            if not os.path.exists(pdf):
                failures.append("%s: missing" % pdf)
                continue
            first, line = run(tool, pdf, os.path.join(work, "a.json"))
            second, _ = run(tool, pdf, os.path.join(work, "b.json"))
            errors = []
            if first != second:
                errors.append("two runs wrote different reports")
            try:
                report = json.loads(first.decode("utf-8"), parse_constant=reject_constant)
            except ValueError as e:
                errors.append("not strict JSON: %s" % e)
                report = {}
            check_report(report, errors)
            section = report.get("structure", {})
            if not section.get("pageItems"):
                errors.append("no page items")
            if pdf == craft:
                names = [font.get("printerName") for font in section.get("fonts", [])]
                if "Caf\u00e9\n" not in names:
                    errors.append("font names %r lack the Latin-1 name" % names)
                if "group" not in line or "images=3" not in line:
                    errors.append("unexpected counts: " + line)
            print("%s: %s" % (os.path.basename(pdf), "ok" if not errors else "; ".join(errors)))
            failures += ["%s: %s" % (pdf, e) for e in errors]
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
