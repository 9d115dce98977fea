#!/usr/bin/env python3
"""Where the data of a stream without a usable Length ends, checked against
Ghostscript over a table of small PDF files generated here.

Each file holds one stream without a Length whose data draws a blue fill;
the table runs over
  layouts: what holds the stream (an object of its own, the page's content;
    an array, the page's content array; a dictionary, the page's form
    XObjects), objects one per line or all on one line, and the file's
    cross-reference table (correct; with every offset 3 bytes late; none;
    the file cut off right after the data, with no table);
  what stands in the data before the fill: each keyword that may close a
    stream or begin an object, at a line's start inside a string, in a
    comment and in binary data (an inline image's samples); ">>", ">>>" and
    "stream" in strings, names and hex strings;
  how the stream's dictionary ends (a hex string, a string, an array, a
    name) and how the stream is closed (line ends, one line, CR LF, a
    comment between the keywords, the "endobj" or the "endstream" missing,
    what may follow a direct stream in its container).
Every file is rewritten by pdf-roundtrip; Ghostscript's ink coverage of the
rewrite must be what it draws from the input. Where Ghostscript draws the
input differently from a well-formed equivalent (the same data in an
indirect stream with its Length and a correct table), it could not read the
damaged layout, and the expectation is what it draws of that equivalent;
such rows are counted in the output. Ghostscript draws no direct stream held
in a dictionary, neither the input's nor the rewrite's: for those rows the
rewritten form, whose Length pdf-roundtrip wrote, is moved into an object of
its own by an appended update before Ghostscript draws it.

usage: stream_ends_peer.py PDF_ROUNDTRIP GROUP [--keep DIR] [--verbose]
       stream_ends_peer.py --groups
Exit status: 0 when every row draws as expected, 1 when one does not, 2 on
a usage error or when Ghostscript cannot be run.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import ghostscript_ink  # noqa: E402

FILL = b"0 0 1 rg 100 100 400 400 re f"
CONTAINERS = ("object", "array", "dictionary")
LINES = ("lines", "oneline")
TABLES = ("table", "shifted", "none", "cut")

KEYWORDS = (
    ("endstream", b"endstream"),
    ("endobj", b"endobj"),
    ("xref", b"xref"),
    ("trailer", b"trailer"),
    ("startxref", b"startxref"),
    ("a header", b"12 0 obj"),
    ("a closing", b"endstream endobj"),
    ("a stream dictionary", b"<< /A 1 >> stream"),
)


def in_string(text):
    return b"/Span << /ActualText (watch the\n" + text + b") >> BDC EMC\n"


def in_comment(text):
    return b"% " + text + b"\n"


def in_binary(text):
    samples = b"\xff\n" + text + b"\n\x80"
    return (b"q 9 0 0 9 0 0 cm BI /W %d /H 1 /BPC 8 /CS /G ID " % len(samples) + samples +
            b"\nEI Q\n")


def contents():
    """(name, the data before the fill)."""
    rows = []
    for name, text in KEYWORDS:
        rows.append(("%s at a line start in a string" % name, in_string(text)))
        rows.append(("%s in a comment" % name, in_comment(text)))
        rows.append(("%s at a line start in binary data" % name, in_binary(text)))
    rows += [
        ("angles and stream in strings",
         b"/Span << /ActualText (>>) /Alt (>>>) /E (stream) >> BDC EMC\n"),
        ("keywords as names", b"/Span << /endstream /endobj /stream /xref >> BDC EMC\n"),
        ("angles and stream in hex strings, a dictionary ending in one",
         b"/Span << /ActualText <3e3e3e> /E <73747265616d> /B <41>>> BDC EMC\n"),
        ("a stream dictionary in a string", b"/Span << /ActualText (<< >> stream) >> BDC EMC\n"),
        ("keywords at line starts on an end", b"%\n" + in_string(b"endstream\nendobj\n")),
    ]
    return rows


DICT_ENDINGS = (
    ("nothing", b""),
    ("a hex string", b"/A<41>"),
    ("a string", b"/A(x)"),
    ("an array", b"/A[1]"),
    ("a name", b"/A/N"),
)

# How the stream is closed, per container: what follows the data; the
# object's own "endobj" ends each.
CLOSINGS = {
    "object": (
        ("line ends", b"\nendstream\nendobj"),
        ("one line", b" endstream endobj"),
        ("CR LF", b"\r\nendstream\r\nendobj"),
        ("a comment between", b"\nendstream % end\nendobj"),
        ("endobj missing", b"\nendstream"),
        ("endstream missing", b"\nendobj"),
    ),
    "array": (
        ("line ends", b"\nendstream]\nendobj"),
        ("one line", b" endstream ]endobj"),
        ("CR LF", b"\r\nendstream\r\n]\r\nendobj"),
        ("a comment between", b"\nendstream % end\n]\nendobj"),
        ("a number next", b"\nendstream 7]\nendobj"),
        ("true next", b"\nendstream true]\nendobj"),
        ("a string next", b"\nendstream (x)]\nendobj"),
        ("a stream next", b"\nendstream <</A<41>>>stream\nq Q\nendstream]\nendobj"),
        ("endobj missing", b"\nendstream]"),
    ),
    "dictionary": (
        ("line ends", b"\nendstream\n>>\nendobj"),
        ("one line", b" endstream>>endobj"),
        ("CR LF", b"\r\nendstream\r\n>>\r\nendobj"),
        ("a comment between", b"\nendstream % end\n>>\nendobj"),
        ("a key next", b"\nendstream /Fm2 <</A<41>>> >>\nendobj"),
        ("a stream next", b"\nendstream /Fm2 <</A<41>>>stream\nq Q\nendstream>>\nendobj"),
        ("endobj missing", b"\nendstream >>"),
    ),
}

FORM = b"/Type/XObject/Subtype/Form/BBox[0 0 612 792]"


def objects(container, dict_ending, data, closing):
    """The objects of the file, by number, and the number of the one that
    holds the stream (last in a cut file)."""
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}
    if container == "object":
        objs[3] = page + b" >>"
        objs[4] = b"<<" + dict_ending + b">>stream\n" + data + closing
        return objs, 4
    if container == "array":
        objs[3] = page + b" >>"
        objs[4] = b"[<<" + dict_ending + b">>stream\n" + data + closing
        return objs, 4
    objs[3] = page + b" /Resources << /XObject 5 0 R >> >>"
    objs[4] = b"<< /Length 7 >>stream\n/Fm1 Do\nendstream\nendobj"
    objs[5] = b"<< /Fm1 <<" + FORM + dict_ending + b">>stream\n" + data + closing
    return objs, 5


def lay_out(objs, holder, lines, table):
    """The file: the objects (the holder last when cut), then the table."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    separator = b"\n" if lines == "lines" else b" "
    order = sorted(objs)
    if table == "cut":
        order = [n for n in order if n != holder] + [holder]
    offsets = {}
    for n in order:
        body = objs[n]
        offsets[n] = len(out)
        if n == holder:
            text = b"%d 0 obj " % n + body
            if table == "cut":
                # The file ends right after the data.
                text = text[:text.rindex(FILL) + len(FILL)] + b"\n"
        else:
            text = b"%d 0 obj " % n + body
            if not body.endswith(b"endobj"):
                text += b" endobj"
        out += text + separator
    size = max(objs) + 1
    if table in ("table", "shifted"):
        shift = 3 if table == "shifted" else 0
        at = len(out)
        out += b"\nxref\n0 %d\n0000000000 65535 f \n" % size
        for n in range(1, size):
            out += b"%010d 00000 n \n" % (offsets[n] + shift)
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, at + 1)
    elif table == "none":
        out += b"\ntrailer\n<< /Size %d /Root 1 0 R >>\n%%%%EOF\n" % size
    return bytes(out)


def well_formed(data):
    """The same data in the page's own stream, with its Length."""
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj",
    }
    return lay_out(objs, 4, "lines", "table")


def rows(group):
    container, lines = group.split("-")
    table_rows = []
    seen = set()
    for table in TABLES:
        variants = [("%s; closed by %s" % (name, CLOSINGS[container][0][0]), data + FILL,
                     b"", CLOSINGS[container][0][1]) for name, data in contents()]
        for ending_name, ending in DICT_ENDINGS:
            for closing_name, closing in CLOSINGS[container]:
                variants.append(("dictionary ending in %s; closed by %s" % (ending_name, closing_name),
                                 in_string(b"endobj") + FILL, ending, closing))
        for name, data, ending, closing in variants:
            objs, holder = objects(container, ending, data, closing)
            pdf = lay_out(objs, holder, lines, table)
            if pdf in seen:
                continue
            seen.add(pdf)
            table_rows.append(("%s, %s, %s: %s" % (container, lines, table, name), pdf, data))
    return table_rows


def lift_form(pdf):
    """A rewrite whose object 5 holds the form directly, with the form moved
    into an object of its own by an appended update; None when there is no
    such form."""
    found = re.search(rb"\n5 0 obj\s*<<\s*/Fm1\s*(<<.*?/Length (\d+)\s*>>)\s*stream\r?\n", pdf, re.S)
    start_xref = re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", pdf)
    size = re.search(rb"/Size (\d+)", pdf[start_xref.start():] if start_xref else b"")
    if not found or not start_xref:
        return None
    length = int(found.group(2))
    stream = pdf[found.end():found.end() + length]
    size = int(size.group(1)) if size else 6
    out = bytearray(pdf)
    if not out.endswith(b"\n"):
        out += b"\n"
    at_form = len(out)
    out += b"%d 0 obj\n" % size + found.group(1) + b"\nstream\n" + stream + b"\nendstream\nendobj\n"
    at_dict = len(out)
    out += b"5 0 obj\n<< /Fm1 %d 0 R >>\nendobj\n" % size
    at = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n5 1\n%010d 00000 n \n%d 1\n%010d 00000 n \n" % (
        at_dict, size, at_form)
    out += b"trailer\n<< /Size %d /Root 1 0 R /Prev %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        size + 1, start_xref.group(1), at)
    return bytes(out)


def ink_coverage(paths):
    """Ghostscript's inkcov lines of each file (a tuple of page tuples), one
    run for many files, marks between them."""
    if not paths:
        return []
    args = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r36", "-sDEVICE=inkcov", "-o", "-"]
    for i, path in enumerate(paths):
        args += ["-c", "(@@FILE %d) = flush" % i, "-f", path]
    args += ["-c", "(@@END) = flush"]
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
    text = run.stdout.decode("latin-1")
    if "@@END" not in text:
        # A file stopped the run: each on its own.
        return [tuple(ghostscript_ink.ink_coverage(path)) for path in paths]
    pages = [[] for _ in paths]
    current = None
    for line in text.splitlines():
        if line.startswith("@@FILE "):
            current = int(line.split()[1])
            continue
        if current is not None:
            pages[current].extend(ghostscript_ink.coverage_lines(line))
    return [tuple(p) for p in pages]


def same_drawing(a, b):
    return len(a) == len(b) and all(
        abs(x - y) <= 0.0005 for pa, pb in zip(a, b) for x, y in zip(pa, pb))


def in_parallel(function, items, workers):
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(function, items))


def batches(paths, count):
    size = max(1, (len(paths) + count - 1) // count)
    return [paths[i:i + size] for i in range(0, len(paths), size)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("roundtrip", nargs="?")
    parser.add_argument("group", nargs="?")
    parser.add_argument("--groups", action="store_true")
    parser.add_argument("--keep")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    groups = ["%s-%s" % (c, l) for c in CONTAINERS for l in LINES]
    if args.groups:
        print("\n".join(groups))
        return 0
    if not args.roundtrip or args.group not in groups:
        parser.print_usage(sys.stderr)
        return 2
    try:
        subprocess.run(["gs", "--version"], stdout=subprocess.DEVNULL, check=True)
    except (OSError, subprocess.CalledProcessError):
        print("stream_ends_peer: Ghostscript (gs) cannot be run", file=sys.stderr)
        return 2
    workers = 4
    folder = args.keep or tempfile.mkdtemp(prefix="stream-ends-")
    os.makedirs(folder, exist_ok=True)
    table = rows(args.group)
    inputs, outputs, formed = [], [], []
    formed_of = {}
    for i, (_, pdf, data) in enumerate(table):
        path = os.path.join(folder, "%04d.pdf" % i)
        with open(path, "wb") as f:
            f.write(pdf)
        inputs.append(path)
        outputs.append(os.path.join(folder, "%04d-out.pdf" % i))
        if data not in formed_of:
            formed_of[data] = os.path.join(folder, "formed-%04d.pdf" % len(formed_of))
            with open(formed_of[data], "wb") as f:
                f.write(well_formed(data))
        formed.append(formed_of[data])

    def roundtrip(i):
        try:
            run = subprocess.run([args.roundtrip, inputs[i], outputs[i]], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, timeout=60)
        except subprocess.TimeoutExpired:
            return "timed out"
        if run.returncode != 0:
            return "exit %d: %s" % (run.returncode, run.stderr.decode("latin-1").strip()[-200:])
        if args.group.startswith("dictionary"):
            with open(outputs[i], "rb") as f:
                lifted = lift_form(f.read())
            if lifted is None:
                return "no form in the rewrite"
            with open(outputs[i], "wb") as f:
                f.write(lifted)
        return None

    failures = in_parallel(roundtrip, range(len(table)), workers)
    drawn = [p for part in in_parallel(lambda b: ink_coverage(b), batches(inputs, workers), workers)
             for p in part]
    ours_paths = [outputs[i] for i in range(len(table)) if failures[i] is None]
    ours_list = [p for part in in_parallel(lambda b: ink_coverage(b), batches(ours_paths, workers),
                                           workers) for p in part]
    ours = dict(zip(ours_paths, ours_list))
    formed_paths = sorted(set(formed))
    formed_drawn = dict(zip(formed_paths, ink_coverage(formed_paths)))

    failed = 0
    gs_differs = []
    for i, (name, _, _) in enumerate(table):
        expected = drawn[i]
        if not same_drawing(drawn[i], formed_drawn[formed[i]]):
            gs_differs.append(name)
            expected = formed_drawn[formed[i]]
        if failures[i] is not None:
            problem = failures[i]
        elif not same_drawing(ours[outputs[i]], expected):
            problem = "draws %s, Ghostscript %s" % (ours[outputs[i]], expected)
        else:
            continue
        failed += 1
        print("FAIL %s (%s): %s" % (name, inputs[i], problem))
    print("%s: %d rows, %d failed; Ghostscript drew %d inputs unlike their well-formed "
          "equivalent" % (args.group, len(table), failed, len(gs_differs)))
    if args.verbose:
        for name in gs_differs:
            print("  gs differs: %s" % name)
    if not args.keep:
        for path in inputs + outputs + formed_paths:
            if os.path.exists(path):
                os.remove(path)
        os.rmdir(folder)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
