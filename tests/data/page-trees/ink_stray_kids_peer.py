#!/usr/bin/env python3
"""The ink check of a file whose page tree holds kids that are no pages, or
whose pages a damaged table could lose, checked against the same file
without the damage, over a table of small PDF files generated here.

Each file has 2 to 4 pages, each page one plain CMYK fill over the whole
page: a light page (20 % of each ink, 80 % in all) or a heavy one (100 % of
each ink, 400 % in all). Kids that are no pages (a /Font dictionary, null, a
reference to an object the file does not hold, an integer) stand in the
root's Kids before, between and after the heavy pages; the reader leaves
them out, and the pages are numbered in the list without them. For each
kind of stray kid the table has a row with strays before a heavy page,
between heavy pages, after the last heavy page, at every place at once, one
where only the last page is heavy and one where only the first is (so that
a page counted one off either way is seen).

The damaged rows hold no stray kids: the file's table must be rebuilt (its
offsets are all 3 bytes off, or it has none), and the first page's content
has a wrong Length that ends where the heavy page's content meets its
endstream, so that the heavy page and its content lie in what that Length
spans; once with the heavy page last, once with a page after it. Ghostscript
must draw each of them as its clean equivalent.

Every file and its clean equivalent (the same pages, no stray kids, no
damage) is checked by pdf-preflight with a profile that limits the total
ink; a row passes when the total-ink fault is found on exactly the heavy
pages, named by their page numbers (from 1, stray kids not counted), and the
ink findings (their keys, severities, pages and texts) equal the clean
equivalent's. Before that, Ghostscript draws each clean and each damaged
file: its inkcov device must find every ink over the whole of every page (a
heavy page at 400 %), its ink_cov device 100 % of each ink on a heavy page
and 20 % on a light one; otherwise the fixture itself is wrong and the run
stops.

usage: ink_stray_kids_peer.py PDF_PREFLIGHT [--keep DIR] [--verbose]
Exit status: 0 when every row is as expected, 1 when one is not, 2 on a
usage error, when Ghostscript cannot be run or when it draws a clean or a
damaged file otherwise than intended.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from ghostscript_ink import ink_coverage  # noqa: E402

# The built-in profile whose checks include the total ink limit
# (InkWeightTAC: a fault over 330 %, a warning over 300 %).
PROFILE = "Default"
TAC_KEY = "InkWeightTAC"
# The keys of the ink check's findings: the total ink, the ink of the
# darkest areas and a page whose ink could not be measured.
INK_KEYS = ("InkWeightTAC", "InkWeightShadow", "TACCouldntRenderPage")

LIGHT = b"0.2 0.2 0.2 0.2 k 0 0 612 792 re f"
HEAVY = b"1 1 1 1 k 0 0 612 792 re f"
# The percentage of each ink on each kind of page, as Ghostscript's ink_cov
# device measures it; its inkcov device gives the share of the page each ink
# touches, 1 for every ink of either kind of page.
INKS = {"L": 20.0, "H": 100.0}

STRAY_KINDS = ("font", "null", "missing", "integer")
# A table rebuilt by a scan: every offset 3 bytes off, or no table at all.
DAMAGES = ("offsets-off", "no-table")
# The page sequences of the damaged rows: the first page's content spans the
# heavy page that follows it.
DAMAGED_PAGES = ("LH", "LHL")
SPAN_LENGTH = b"0000000000"

# The layouts of the root's Kids: L a light page, H a heavy one, S a stray
# kid; (name, kids).
LAYOUTS = (
    ("strays before a heavy page", "LSHL"),
    ("strays between heavy pages", "HSLSH"),
    ("a stray after the last heavy page", "LLHS"),
    ("strays before, between and after the heavy pages", "SHSHSLS"),
    ("only the last page heavy", "LSLLSH"),
    ("only the first page heavy", "SHSLL"),
)


def build_pdf(kids, stray_kind):
    """The file: a catalog, the root with the kids, a content stream and a
    page per page kid, and an object per stray font; a missing kid refers
    to an object number past the file's table."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    next_number = 3
    items = []
    missing = 900
    pages = 0
    for kid in kids:
        if kid in "LH":
            page, content = next_number, next_number + 1
            next_number += 2
            data = LIGHT if kid == "L" else HEAVY
            objs[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                          b"/Contents %d 0 R >>" % content)
            objs[content] = (b"<< /Length %d >>\nstream\n" % len(data) + data +
                             b"\nendstream")
            items.append(b"%d 0 R" % page)
            pages += 1
        elif stray_kind == "font":
            objs[next_number] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
            items.append(b"%d 0 R" % next_number)
            next_number += 1
        elif stray_kind == "null":
            items.append(b"null")
        elif stray_kind == "missing":
            items.append(b"%d 0 R" % missing)
            missing += 1
        else:
            items.append(b"7")
    objs[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(items), pages)
    return lay_out(objs, None)


def build_damaged_pdf(pages, damage):
    """The file of the pages (no stray kids), damaged: the first page's
    content (object 4) has a Length that ends where the data of the second
    page's content (object 6) ends, and the table must be rebuilt."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    for i, kind in enumerate(pages):
        page, content = 3 + 2 * i, 4 + 2 * i
        data = LIGHT if kind == "L" else HEAVY
        objs[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                      b"/Contents %d 0 R >>" % content)
        # The spanning Length is written once its value is known, in as many
        # digits as this placeholder.
        length = SPAN_LENGTH if content == 4 else b"%d" % len(data)
        objs[content] = b"<< /Length %s >>\nstream\n" % length + data + b"\nendstream"
        kids.append(b"%d 0 R" % page)
    objs[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    return lay_out(objs, damage)


def lay_out(objs, damage):
    """The objects in number order, a table and a trailer. A SPAN_LENGTH in
    object 4 becomes the Length that ends its data where the data of object
    6 ends. With a damage every offset of the table is 3 bytes off
    ("offsets-off") or there is no table ("no-table")."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    data = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        head = b"%d 0 obj\n" % n
        body = offsets[n] + len(head)
        out += head + objs[n] + b"\nendobj\n"
        if b"\nstream\n" in objs[n]:
            data[n] = (body + objs[n].index(b"\nstream\n") + 8,
                       body + objs[n].rindex(b"\nendstream"))
    at = out.find(SPAN_LENGTH)
    if at >= 0:
        out[at:at + len(SPAN_LENGTH)] = b"%0*d" % (len(SPAN_LENGTH), data[6][1] - data[4][0])
    size = max(objs) + 1
    if damage == "no-table":
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n999999\n%%%%EOF\n" % size
        return bytes(out)
    shift = 3 if damage == "offsets-off" else 0
    xref_at = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % (offsets[n] + shift)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref_at)
    return bytes(out)


def page_kinds(kids):
    return "".join(k for k in kids if k in "LH")


def heavy_pages(kids):
    """The heavy pages' numbers, from 1, stray kids not counted."""
    return [i + 1 for i, k in enumerate(page_kinds(kids)) if k == "H"]


def rows():
    """(name, kids, kind) for each row: a kind of stray kid, or a damage."""
    strays = [("%s: %s (kids %s)" % (kind, name, kids), kids, kind) for kind in STRAY_KINDS
              for name, kids in LAYOUTS]
    damaged = [("%s: the first page's Length spans the heavy page (pages %s)" % (damage, pages),
                pages, damage) for damage in DAMAGES for pages in DAMAGED_PAGES]
    return strays + damaged


def build_row(kids, kind):
    return build_damaged_pdf(kids, kind) if kind in DAMAGES else build_pdf(kids, kind)


def same_inks(drawn, expected, tolerance):
    return len(drawn) == len(expected) and all(
        abs(x - y) <= tolerance for d, e in zip(drawn, expected) for x, y in zip(d, e))


def fixture_problem(path, pages):
    """None when Ghostscript draws each page of the clean file as meant:
    every ink over the whole page (inkcov), 100 % of each on a heavy page
    and 20 % on a light one (ink_cov); else what it drew."""
    touched = ink_coverage(path, "inkcov")
    if not same_inks(touched, [(1.0,) * 4] * len(pages), 0.001):
        return "inkcov gives %s, expected every ink on the whole of %d pages" % (touched,
                                                                                   len(pages))
    amounts = ink_coverage(path, "ink_cov")
    expected = [(INKS[k],) * 4 for k in pages]
    if not same_inks(amounts, expected, 0.01):
        return "ink_cov gives %s, expected %s" % (amounts, expected)
    return None


def argument_text(argument):
    if isinstance(argument, dict):
        return text_of(argument)
    return str(argument)


def text_of(desc):
    """The text of a report entry's description: a plain string, or a
    composed one ("t" with "%N" for its arguments "pN") filled in."""
    if isinstance(desc, str):
        return desc
    if not isinstance(desc, dict):
        return ""
    return re.sub(r"%(\d)", lambda m: argument_text(desc.get("p" + m.group(1), "")),
                  str(desc.get("t", "")))


def page_of(key, desc):
    """The page a total-ink finding names (its third argument, from 1);
    None for other findings, which name no page in their text."""
    if key != TAC_KEY or not isinstance(desc, dict):
        return None
    digits = argument_text(desc.get("p2", ""))
    return int(digits) if digits.isdigit() else None


def ink_findings(report):
    """The ink findings of a check report, sorted: (key, severity, page,
    text, the number of page areas it is shown on), the items of a group
    header each on its own. The areas' ids are left out: they number the
    report's items, which differ with what else the file holds."""
    found = []

    def take(entry, key):
        subs = entry.get("sub")
        if isinstance(subs, list) and subs:
            for item in subs:
                take(item, key)
            return
        assoc = entry.get("assoc", [])
        areas = len(assoc) if isinstance(assoc, list) else 1
        desc = entry.get("desc", "")
        found.append((key, str(entry.get("sev", "")), page_of(key, desc), text_of(desc), areas))

    for entry in report.get("problems", []):
        key = entry.get("what")
        if key in INK_KEYS:
            take(entry, key)
    return sorted(found, key=lambda f: (f[0], f[2] or 0, f[1], f[3], f[4]))


def preflight(program, path, folder, name):
    """The ink findings of the file, or a failure's text."""
    out = os.path.join(folder, name + ".json")
    try:
        run = subprocess.run([program, path, "--profile", PROFILE, "--json", out],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=240)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    if run.returncode == 2 or not os.path.exists(out):
        return None, "exit %d: %s" % (run.returncode, run.stderr.decode("latin-1").strip()[-300:])
    with open(out, encoding="utf-8") as f:
        record = json.load(f)
    return ink_findings(record.get("report", {})), None


def tac_fault_pages(findings):
    return sorted(f[2] for f in findings if f[0] == TAC_KEY and f[1] == "fault")


def others(findings):
    """The ink findings other than the total-ink faults, for a message."""
    rest = ["%s %s on %d page area(s): %s" % (f[0], f[1], f[4], f[3]) for f in findings
            if not (f[0] == TAC_KEY and f[1] == "fault")]
    return "; besides: " + " | ".join(rest) if rest else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("preflight")
    parser.add_argument("--keep")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    try:
        subprocess.run(["gs", "--version"], stdout=subprocess.DEVNULL, check=True)
    except (OSError, subprocess.CalledProcessError):
        print("ink_stray_kids_peer: Ghostscript (gs) cannot be run", file=sys.stderr)
        return 2
    folder = args.keep or tempfile.mkdtemp(prefix="ink-stray-kids-")
    os.makedirs(folder, exist_ok=True)
    try:
        return run_table(args, folder)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


def run_table(args, folder):
    table = rows()
    # The clean equivalents, one per page sequence.
    clean = {}
    for _, kids, _ in table:
        pages = page_kinds(kids)
        if pages not in clean:
            path = os.path.join(folder, "clean-%s.pdf" % pages)
            with open(path, "wb") as f:
                f.write(build_pdf(pages, None))
            clean[pages] = path
    bad_fixture = False
    for pages, path in sorted(clean.items()):
        problem = fixture_problem(path, pages)
        if problem:
            print("FIXTURE %s (%s): %s" % (pages, path, problem))
            bad_fixture = True
    if bad_fixture:
        return 2
    inputs = []
    for i, (_, kids, kind) in enumerate(table):
        path = os.path.join(folder, "%02d-%s-%s.pdf" % (i, kind, kids))
        with open(path, "wb") as f:
            f.write(build_row(kids, kind))
        inputs.append(path)
        # A damaged file is drawn as its clean equivalent.
        problem = fixture_problem(path, kids) if kind in DAMAGES else None
        if problem:
            print("FIXTURE %s (%s): %s" % (kids, path, problem))
            bad_fixture = True
    if bad_fixture:
        return 2

    jobs = [(path, "clean-" + pages) for pages, path in clean.items()]
    jobs += [(path, os.path.splitext(os.path.basename(path))[0]) for path in inputs]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda job: preflight(args.preflight, job[0], folder, job[1]),
                                jobs))
    result_of = dict(zip([job[0] for job in jobs], results))

    failed = 0
    for pages, path in sorted(clean.items()):
        findings, failure = result_of[path]
        expected = heavy_pages(pages)
        # A clean file has no ink finding but the heavy pages' faults.
        if failure is None and (tac_fault_pages(findings) != expected or others(findings)):
            failure = "total ink faults on pages %s, expected %s%s" % (
                tac_fault_pages(findings), expected, others(findings))
        if failure is not None:
            failed += 1
            print("FAIL clean %s (%s): %s" % (pages, path, failure))
        elif args.verbose:
            print("ok clean %s: %s" % (pages, findings))
    for i, (name, kids, _) in enumerate(table):
        findings, failure = result_of[inputs[i]]
        clean_findings, _ = result_of[clean[page_kinds(kids)]]
        expected = heavy_pages(kids)
        if failure is None:
            pages = tac_fault_pages(findings)
            if pages != expected:
                failure = "total ink faults on pages %s, expected %s%s" % (pages, expected,
                                                                         others(findings))
            elif findings != clean_findings:
                failure = "ink findings %s, without the stray kids %s" % (findings,
                                                                          clean_findings)
        if failure is not None:
            failed += 1
            print("FAIL %s (%s): %s" % (name, inputs[i], failure))
        elif args.verbose:
            print("ok %s" % name)
    print("ink_stray_kids: %d rows and %d clean files, %d failed" % (len(table), len(clean),
                                                                     failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
