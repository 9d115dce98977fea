"""Ghostscript's ink coverage of a PDF file, page by page, for the peer
scripts under tests/data: the inkcov device tells which inks a page touches,
ink_cov how much of the page each covers."""
import re
import subprocess

COVERAGE = re.compile(r"^\s*([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)\s+CMYK")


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
