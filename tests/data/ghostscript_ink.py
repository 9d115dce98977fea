"""Ghostscript's ink coverage of a PDF file, page by page, for the peer
scripts under tests/data: the inkcov device tells which inks a page touches,
ink_cov how much of the page each covers; drawings() gives, beside the
inks a page touches, the size the page is drawn at, for many files in one
run."""
import concurrent.futures
import re
import subprocess

COVERAGE = re.compile(r"^\s*([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s+CMYK")

# Ghostscript calls the page device's EndPage procedure at each showpage
# (reason 0) before the device writes the page's coverage: this one first
# prints the size the page is drawn at (after /Rotate, and with -dUseCropBox
# the CropBox), on the same output as the coverage.
PAGE_SIZE = ("<< /EndPage { exch pop dup 2 ne { (@@PAGE ) print currentpagedevice /PageSize get "
             "{ =only ( ) print } forall () = flush } if 2 ne } >> setpagedevice")
# Files drawn in one run: the command line stays short; runs at once.
FILES_PER_RUN = 400
RUNS = 4


def coverage_lines(text):
    """The (C, M, Y, K) values of each coverage line of Ghostscript's output."""
    out = []
    for line in text.splitlines():
        match = COVERAGE.match(line)
        if match:
            out.append(tuple(float(v) for v in match.groups()))
    return out


def ink_coverage(path, device="inkcov", resolution=36):
    """What the device gives each page of the file, ink by ink; the pages
    drawn before Ghostscript stopped when it cannot draw them all."""
    run = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r%d" % resolution,
                          "-sDEVICE=" + device, "-o", "-", path],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    return coverage_lines(run.stdout.decode("latin-1"))


def drawings(paths, timeout=120, pages=None):
    """Each file's pages as Ghostscript draws them (with the CropBox), in a
    list per file: ((width, height) in points, (C, M, Y, K) share of the
    page each ink touches at 36 dpi, or None when the page drew no coverage
    line). A file that stops Ghostscript gives the pages drawn before it
    stopped; a file is None when a run of it alone did not end within
    timeout seconds. One run draws many files, marks between them (when a
    file stops the run, each file of the run is drawn on its own); the files
    are shared among a few runs that go at once. pages, a page list as -sPageList takes it, draws those
    pages of each file only."""
    def draw(batch):
        drawn, ended = _draw(batch, timeout, pages)
        if not ended:
            drawn = [_draw([path], timeout, pages)[0][0] for path in batch]
        return drawn

    size = max(1, min(FILES_PER_RUN, -(-len(paths) // RUNS)))
    batches = [paths[i:i + size] for i in range(0, len(paths), size)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=RUNS) as pool:
        return [drawn for batch in pool.map(draw, batches) for drawn in batch]


def _draw(paths, timeout, page_list):
    """(the drawings of the files, whether the run ended); each file's
    drawing None when the run did not end within timeout seconds."""
    args = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dUseCropBox", "-r36",
            "-sDEVICE=inkcov", "-o", "-", "-c", PAGE_SIZE]
    if page_list:
        args.insert(1, "-sPageList=" + page_list)
    for i, path in enumerate(paths):
        args += ["-c", "(@@FILE %d) = flush" % i, "-f", path]
    args += ["-c", "(@@END) = flush"]
    try:
        run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=timeout)
    except subprocess.TimeoutExpired:
        return [None] * len(paths), False
    text = run.stdout.decode("latin-1")
    pages = [[] for _ in paths]
    current = None
    for line in text.splitlines():
        if line.startswith("@@FILE "):
            current = pages[int(line.split()[1])]
        elif line.startswith("@@PAGE ") and current is not None:
            current.append((tuple(float(v) for v in line.split()[1:3]), None))
        elif current:
            found = coverage_lines(line)
            if found and current[-1][1] is None:
                current[-1] = (current[-1][0], found[0])
    return pages, "@@END" in text
