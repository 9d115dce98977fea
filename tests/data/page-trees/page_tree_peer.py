#!/usr/bin/env python3
"""Which pages a page tree holds, and what they draw, after each of our
writers, checked against qpdf, mutool and Ghostscript over a table of small
PDF files generated here.

Every page carries its identity twice: a MediaBox of its own width (100
plus its tag) and a private key /PageTag N in its dictionary; a copy of a
page carries the same identity. Every writer here keeps /PageTag; they keep
the widths too, but a fix to a destination's size changes boxes, so pages
are told apart by their tag. A page without one (an empty page a peer
makes of a stray kid) shows as "-".

The expected page list of a row is qpdf's page list of the input, except
where the row says otherwise:
  qpdf-less-empty  qpdf makes an empty page of a kid that cannot be a page
                   (missing, null, an integer, a /Font, a /Pages dictionary
                   without Kids): the list is qpdf's less those;
  a written list   qpdf refuses the input (a loop, a node under two
                   parents, a null written in a Kids array) or reads it
                   otherwise than mutool and Ghostscript (a kid whose
                   generation the file does not hold): the list is the
                   row's own, and mutool must read the input so too (or as
                   the row says mutool reads it);
  refused          our library refuses the file (a catalog without /Type):
                   the writer must fail and write nothing;
  copies of N      more listings than any writer copies (a tree of 2^30
                   listings): the writer must end within the row's time and
                   write at least one page, each a copy of page N with its
                   own /Parent; the peers' lists are not compared.
Where the peers read an input otherwise, the expected list follows two of
the three, and the row notes how the third reads it.
The rule behind them: a dictionary with a /Kids array is a node, whatever
its /Type; one without is a page when it has /Contents, /MediaBox or
/Resources, when its /Type is /Page or when it has none; a page listed
several times stays listed each time, written as a copy of its own with its
own /Parent; depth has no bound; only what cannot be a page is left out (a
missing object, null, a non-dictionary, a dictionary of another kind with no
page content and no Kids, the kid that closes a loop).

Each row's input is written by the group's writer; the output's page list as
qpdf reads it and as mutool reads it (`mutool show FILE pages/*/PageTag`)
must equal the expected list, each page of the output must name the node
that lists it as its /Parent, and `qpdf --check` of the output must pass
without a page-tree warning (the Parents and qpdf --check of the first
CHECKED_FILES files of a split; qpdf lists the pages of more from one file
it makes of them all). Ghostscript must draw each page of the output as it
draws the input page it stands for: the same size (after /Rotate and the
CropBox) and the same share of the page inked (tests/data/ghostscript_ink.py:
the page size and the inkcov device), so that a page which lost what it
inherits (its Resources, Rotate, CropBox or MediaBox) shows. Input page i
stands for output page i where Ghostscript draws the expected list of the
input, else the input page of the same tag where the row says which pages
Ghostscript draws (gs_input), or has it draw a few pages of a large input
only (gs_pages). A tree too deep for qpdf is made flat by
`mutool clean -d` and walked here (its list and /Parents checked, no
qpdf --check, nothing drawn). A writer runs with its address space bounded
(WRITER_MEMORY), where prlimit can bound it.

Rows:
  twice-adjacent            a page listed twice, next to itself
  twice-far-apart           a page listed first and last of five
  three-times               a page listed three times among others
  twice-across-subtrees     a page listed under two sibling nodes
  shared-kids-array         two nodes over one (indirect) Kids array
  shared-kids-two-depths    shared Kids arrays at two depths of the tree
  node-under-two-parents    one node listed under two parents
  pages-leaf-with-content   a leaf /Type /Pages without Kids, with /Contents
                            and /MediaBox
  font-leaf-with-content    a leaf /Type /Font with /MediaBox and /Contents
  other-leaf-resources-only a leaf /Type /XObject whose only page content is
                            /Resources
  page-typed-node           a node /Type /Page with /Kids
  page-typed-node-no-kids   a node /Type /Page with an empty /Kids array
  page-without-content      a /Type /Page with no content keys (its box
                            inherited)
  untyped-bare-leaf         a leaf with no /Type and no content keys
  no-types                  no /Type on any node or page (catalog typed)
  escaped-types             /Type written with '#' escapes (/Pa#67e,
                            /P#61ges)
  catalog-untyped           the catalog without /Type (refused)
  shared-kids-5x10, shared-kids-20x100, shared-kids-50x4
                            that many nodes under the root sharing one
                            indirect Kids array of that many pages
                            (20x100 in roundtrip only)
  node-listed-20-times, node-listed-5-times
                            a node of 100 (10) pages listed that many times
                            by the root (20: roundtrip only)
  node-under-20-parents, node-under-5-parents
                            a node of 100 (10) pages under that many
                            parents (20: roundtrip only)
  doubling-30               30 nodes from the root, each listing the next
                            twice, the last page 1 twice: 2^30 listings
                            (copies of 1; roundtrip only)
  chain-65, chain-80, chain-300, chain-1000, chain-10000, chain-100000
                            a page at the bottom of a chain of that many
                            nodes, between two pages at the top
                            (chain-100000 in roundtrip and split only)
  chain-257-inherits-KEY, chain-300-inherits-KEY
                            the same chains, the root holding what the
                            pages inherit: resources (a form the pages
                            draw with /Fx Do), rotate (/Rotate 90), cropbox,
                            mediabox (the bottom page has no box of its
                            own), all
  name-G#zz-on-page         a page whose own keys hold /G#zz
  name-G#-on-page           a page whose own keys hold /G#
  name-F#zz-in-resources    a page whose Resources hold /F#zz
  name-G#zz-on-node         a node whose own keys hold /G#zz
  name-128-on-PLACE, name-1000-on-PLACE, name-value-1000-on-PLACE,
  hex-zz-on-PLACE           page 2 (PLACE page) or the node over page 1
                            (PLACE node) holding a key of 128 or 1,000
                            bytes, a name value of 1,000 bytes, or a hex
                            string with bytes that are no hex digits
  object-stream             pages and nodes in an object stream, a
                            cross-reference stream
  object-stream-header-twice
                            an object stream whose header lists a page
                            object twice
  page-in-two-object-streams
                            a page held in two object streams, the second
                            (in an incremental update) replacing it
  update-adds-page          an incremental update that adds a page
  update-lists-page-twice   an incremental update that lists a page twice
  stray-missing, stray-null, stray-null-direct, stray-integer,
  stray-integer-direct, stray-font, stray-pages-without-kids, stray-all
                            kids that cannot be pages before, between and
                            after two pages
  kids-generation-1-held-0, kids-generation-0-held-1
                            page 2 listed with a generation the file does
                            not hold it under
  loop-to-ancestor          a kid leading back to the root
  loop-deep                 a kid three levels down leading back to the root
  self-loop                 a node listing itself
  count-too-high, count-too-low, count-missing
                            /Count of the nodes wrong or absent

Groups:
  roundtrip  pdf-roundtrip IN OUT
  fix        pdf-fix IN OUT --all
  split      pdf-postprocess IN OUTDIR --split --no-thumbnails: the split
             files' pages, in page order, concatenated
  process    tessarin -process with a ticket of one destination of a
             publisher that takes any size, the sample database with that
             publisher's checks taking files of several pages (every
             publisher of the sample database refuses them), and the lenient
             check settings of bench/data/process-corpus.mvs with ink
             coverage measured (every page drawn) and no PDF version limit
             (see PROCESS_CHECKS); each run in folders of its own: the
             delivered file's pages
  corpus     every PDF under tests/data and samples, and those the build
             made under BUILD/samples and BUILD/tests (tests/data/fixing,
             opening, preflight, preview, tests/outlining-fixtures),
             through pdf-roundtrip: the output's page count must be qpdf's
             count of the input (less the pages qpdf makes of kids that are
             no dictionaries), except the files named in CORPUS_EXCEPTIONS

usage: page_tree_peer.py GROUP --build BUILD [--roundtrip P] [--fix P]
                         [--postprocess P] [--tessarin P] [--make-db P]
                         [--keep DIR] [--verbose] [--only ROW...] [--large]
       page_tree_peer.py --rows | --groups
       page_tree_peer.py --peers [--build BUILD | --roundtrip P]
                         [--before NAME=BUILD]... [--keep DIR] [--only ROW...]
--peers prints how qpdf, mutool and Ghostscript read each row's input (their
page lists, Ghostscript's page count), beside the pages pdf-roundtrip writes
of it: ours (that of --build or --roundtrip) and that of each older build
named by --before NAME=BUILD (BUILD the build folder of a worktree of that
commit, made apart from the tests: `git worktree add DIR COMMIT`, then
`cmake -S DIR -B DIR/build -G Ninja` and
`cmake --build DIR/build --target pdf-roundtrip`), as qpdf lists the pages of
the output (mutool where it lists more); then the counts in one table. A row
where an older build kept a page ours leaves out is marked REGRESSION?,
unless qpdf, mutool and Ghostscript all read the input as ours writes it. A
peer or build that does not end on a copies row within COPIES_TIMEOUT shows
"timeout".
Tools not named are looked for in BUILD (bench/, source/program/, samples/).
--keep DIR keeps every input and output there, a folder per row; --verbose
lists the rows that passed too; --large runs the large rows alone (those of
thousands of pages, run in roundtrip with the others) through GROUP.
Exit status: 0 when every row gives its expected list, 1 when one does not
(or when a peer reads an input otherwise than the row says), 2 on a usage
error or when qpdf, mutool or Ghostscript cannot be run.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files beside the scripts
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import ghostscript_ink  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

GROUPS = ("roundtrip", "fix", "split", "process", "corpus")
WORKERS = 8
# A guard against a writer or reader that does not end, not a measure: a
# large row takes a writer a minute alone (pdf-fix measures the ink of each
# of 2,000 pages), and several times that beside the other tests.
ROW_TIMEOUT = 600

# ---------------------------------------------------------------- the files


class Doc:
    """The objects of a file, numbered as they are added; revisions after the
    first are incremental updates."""

    def __init__(self):
        self.revisions = [Revision()]
        self.next = 1
        self.content = None
        self.catalog_number = None
        # Object numbers written with a generation other than 0.
        self.generations = {}

    def reserve(self):
        number = self.next
        self.next += 1
        return number

    def add(self, body):
        number = self.reserve()
        self.set(number, body)
        return number

    def set(self, number, body):
        self.revisions[-1].objects[number] = body

    def update(self, xref="table"):
        self.revisions.append(Revision(xref))
        return self.revisions[-1]

    def catalog(self, root, typed=True):
        self.catalog_number = self.next
        return self.add((b"<< /Type /Catalog" if typed else b"<<") + b" /Pages %d 0 R >>" % root)


class Revision:
    """Objects written in one go, with a table or a cross-reference stream;
    packed maps an object stream's number to the objects it holds (a number
    listed twice is listed twice in the stream's header)."""

    def __init__(self, xref="table"):
        self.objects = {}
        self.xref = xref
        self.packed = {}


def ref(number):
    return b"%d 0 R" % number


def refs(numbers):
    return b"[" + b" ".join(n if isinstance(n, bytes) else ref(n) for n in numbers) + b"]"


def page_body(tag, parent, extra=b"", kind=b"/Type /Page", box=True, content=None):
    """A page's dictionary; its trim and bleed boxes, which an ad's page must
    have to be delivered to a destination, are no page content to the rule,
    and are written on every page."""
    out = b"<< " + kind
    if parent is not None:
        out += b" /Parent " + ref(parent)
    if box:
        out += b" /MediaBox [0 0 %d 300]" % (100 + tag)
    out += b" /TrimBox [0 0 %d 300] /BleedBox [0 0 %d 300]" % (100 + tag, 100 + tag)
    if content is not None:
        out += b" /Contents " + ref(content)
    return out + b" /PageTag %d" % tag + extra + b" >>"


def content(doc):
    """One content stream, shared by the pages that draw something."""
    if doc.content is None:
        data = b"0 0 1 rg 10 10 80 80 re f"
        doc.content = doc.add(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    return doc.content


def add_page(doc, tag, parent, extra=b"", **kw):
    kw.setdefault("content", content(doc))
    return doc.add(page_body(tag, parent, extra, **kw))


def node_body(kids, count, parent=None, kind=b"/Type /Pages", extra=b""):
    out = b"<< " + kind
    if parent is not None:
        out += b" /Parent " + ref(parent)
    out += b" /Kids " + (ref(kids) if isinstance(kids, int) else refs(kids))
    if count is not None:
        out += b" /Count %d" % count
    return out + extra + b" >>"


def flat(pages_of_tags):
    """A root over pages listed in the order of the tags (a tag listed twice
    lists one page twice)."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    made = {}
    kids = []
    for tag in pages_of_tags:
        if tag not in made:
            made[tag] = add_page(doc, tag, root)
        kids.append(made[tag])
    doc.set(root, node_body(kids, len(kids)))
    return doc


def write(doc):
    """The file's bytes: the first revision, then each update appended. A
    cross-reference stream takes the next free number of doc (write a doc
    once)."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    previous = None
    for revision in doc.revisions:
        entries = {}  # number -> (type, field 2, field 3)
        in_stream = {n for numbers in revision.packed.values() for n in numbers}
        for number in sorted(revision.objects):
            if number in in_stream:
                continue
            generation = doc.generations.get(number, 0)
            entries[number] = (1, len(out), generation)
            out += (b"%d %d obj\n" % (number, generation) + revision.objects[number] +
                    b"\nendobj\n")
        for stream, numbers in revision.packed.items():
            header, bodies = [], bytearray()
            for index, number in enumerate(numbers):
                header.append(b"%d %d" % (number, len(bodies)))
                bodies += revision.objects[number] + b"\n"
                entries.setdefault(number, (2, stream, index))
            first = b" ".join(header) + b"\n"
            data = first + bytes(bodies)
            entries[stream] = (1, len(out), 0)
            out += (b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" %
                    (stream, len(numbers), len(first), len(data)) + data + b"\nendstream\nendobj\n")
        at = len(out)
        if revision.xref == "stream":
            own = doc.reserve()
            entries[own] = (1, at, 0)
        size = doc.next
        # The first revision lists every number (free where no object is);
        # an update lists its own objects only.
        numbers = list(range(size)) if previous is None else sorted(entries)
        prev = b" /Prev %d" % previous if previous is not None else b""
        if revision.xref == "table":
            out += b"xref\n"
            if previous is None:
                out += b"0 %d\n" % size
            for number in numbers:
                if previous is not None:
                    out += b"%d 1\n" % number
                kind, offset, generation = entries.get(number, (0, 0, 0))
                out += (b"%010d %05d n \n" % (offset, generation) if kind else
                        b"0000000000 65535 f \n")
            out += b"trailer\n<< /Size %d /Root %d 0 R%s >>\n" % (size, doc.catalog_number, prev)
        else:
            rows, index = bytearray(), []
            for number in numbers:
                kind, a, b = entries.get(number, (0, 0, 65535 if number == 0 else 0))
                rows += bytes([kind]) + a.to_bytes(4, "big") + b.to_bytes(2, "big")
                index += [number, 1]
            out += (b"%d 0 obj\n<< /Type /XRef /Size %d /Root %d 0 R /W [1 4 2] /Index [%s]%s "
                    b"/Length %d >>\nstream\n" %
                    (own, size, doc.catalog_number, b" ".join(b"%d" % i for i in index), prev,
                     len(rows)) + bytes(rows) + b"\nendstream\nendobj\n")
        out += b"startxref\n%d\n%%%%EOF\n" % at
        previous = at
    return bytes(out)


# ---------------------------------------------------------------- the rows

ROWS = []


def row(name, expect="qpdf", mutool_input=None, gs_input=None, gs_pages=None, groups=None,
        reader="peers", timeout=ROW_TIMEOUT, slow=False):
    """Registers a row: expect is "qpdf", "qpdf-less-empty", "refused", the
    list of tags or ("copies", tag); mutool_input is how mutool reads the
    input where that is not the expected list ("error" when it cannot);
    gs_input is the list of tags of the pages Ghostscript draws of the input
    where that is not the expected list ("-" a page it draws of a kid that is
    no page); gs_pages has Ghostscript draw only those pages of a large
    input (a page list as -sPageList takes it), whose tags gs_input then
    lists; groups limits the row to those; reader "flat" reads the
    outputs by walking their flattened form where the peers cannot read
    them; timeout bounds the writer's run; a slow row is started first."""

    def register(function):
        ROWS.append(dict(name=name, make=function, expect=expect, mutool_input=mutool_input,
                         gs_input=gs_input, gs_pages=gs_pages, groups=groups, reader=reader,
                         timeout=timeout, slow=slow))
        return function

    return register


@row("twice-adjacent")
def twice_adjacent():
    return flat([1, 1, 2])


@row("twice-far-apart")
def twice_far_apart():
    return flat([1, 2, 3, 4, 1])


@row("three-times")
def three_times():
    return flat([1, 2, 1, 3, 1])


@row("twice-across-subtrees")
def twice_across_subtrees():
    doc = Doc()
    root, a, b = doc.reserve(), doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1, p2, p3 = (add_page(doc, t, a if t < 3 else b) for t in (1, 2, 3))
    doc.set(a, node_body([p1, p2], 2, root))
    doc.set(b, node_body([p3, p1], 2, root))
    doc.set(root, node_body([a, b], 4))
    return doc


@row("shared-kids-array")
def shared_kids_array():
    doc = Doc()
    root, a, b, kids = (doc.reserve() for _ in range(4))
    doc.catalog(root)
    p1, p2 = add_page(doc, 1, a), add_page(doc, 2, a)
    doc.set(kids, refs([p1, p2]))
    doc.set(a, node_body(kids, 2, root))
    doc.set(b, node_body(kids, 2, root))
    doc.set(root, node_body([a, b], 4))
    return doc


# qpdf refuses the next two: "Loop detected in /Pages structure" (it takes a
# node reached a second time for a loop).
@row("shared-kids-two-depths", expect=[1, 2, 3, 2, 3, 1, 2, 3, 2, 3])
def shared_kids_two_depths():
    # a and b share [p1 c d]; c and d share [p2 p3].
    doc = Doc()
    root, a, b, c, d, upper, lower = (doc.reserve() for _ in range(7))
    doc.catalog(root)
    p1, p2, p3 = add_page(doc, 1, a), add_page(doc, 2, c), add_page(doc, 3, c)
    doc.set(upper, refs([p1, c, d]))
    doc.set(lower, refs([p2, p3]))
    doc.set(a, node_body(upper, 5, root))
    doc.set(b, node_body(upper, 5, root))
    doc.set(c, node_body(lower, 2, a))
    doc.set(d, node_body(lower, 2, a))
    doc.set(root, node_body([a, b], 10))
    return doc


@row("node-under-two-parents", expect=[1, 3, 2, 1, 3])
def node_under_two_parents():
    doc = Doc()
    root, a, b, shared = (doc.reserve() for _ in range(4))
    doc.catalog(root)
    p1, p3 = add_page(doc, 1, shared), add_page(doc, 3, shared)
    p2 = add_page(doc, 2, root)
    doc.set(shared, node_body([p1, p3], 2, a))
    doc.set(a, node_body([shared], 2, root))
    doc.set(b, node_body([shared], 2, root))
    doc.set(root, node_body([a, p2, b], 5))
    return doc


def shared_kids(nodes, pages):
    """Pages 1 to pages in one indirect Kids array that nodes nodes under
    the root share."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    parents = [doc.reserve() for _ in range(nodes)]
    kids = doc.reserve()
    doc.set(kids, refs([add_page(doc, tag, parents[0]) for tag in range(1, pages + 1)]))
    for parent in parents:
        doc.set(parent, node_body(kids, pages, root))
    doc.set(root, node_body(parents, nodes * pages))
    return doc


# pdf-fix, tessarin -process and a split (2,000 files, each read by the
# peers) take minutes over 2,000 pages on a busy machine: the large rows run
# in roundtrip with the others, and through the other writers alone
# (--large, a test of their own for each writer); smaller ones of the same
# shape run in every group. Ghostscript draws the input's first listing of
# each page of a large row only (each output page is compared with the input
# page of its tag): over 2,000 pages of shared Kids arrays it takes a minute,
# and several on a busy machine.
LARGE = ("roundtrip",)
for _nodes, _pages in ((5, 10), (20, 100), (50, 4)):
    _large = _nodes * _pages > 1000
    row("shared-kids-%dx%d" % (_nodes, _pages), groups=LARGE if _large else None,
        gs_input=list(range(1, _pages + 1)) if _large else None,
        gs_pages="1-%d" % _pages if _large else None, slow=_large)(
        lambda nodes=_nodes, pages=_pages: shared_kids(nodes, pages))


def node_listed(times, own_parents, pages):
    """A node of pages 1 to pages listed times times: by the root, or each
    time by a node of its own under the root."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    parents = [doc.reserve() for _ in range(times)] if own_parents else [root]
    node = doc.reserve()
    doc.set(node, node_body([add_page(doc, tag, node) for tag in range(1, pages + 1)], pages,
                            parents[0]))
    if own_parents:
        for parent in parents:
            doc.set(parent, node_body([node], pages, root))
        doc.set(root, node_body(parents, pages * times))
    else:
        doc.set(root, node_body([node] * times, pages * times))
    return doc


# qpdf refuses these (a node reached a second time is a loop to it);
# Ghostscript draws the node's pages once when one parent lists it several
# times.
for _times, _pages in ((20, 100), (5, 10)):
    _large = _times * _pages > 1000
    row("node-listed-%d-times" % _times, expect=list(range(1, _pages + 1)) * _times,
        gs_input=list(range(1, _pages + 1)), groups=LARGE if _large else None, slow=_large)(
        lambda times=_times, pages=_pages: node_listed(times, False, pages))
    row("node-under-%d-parents" % _times, expect=list(range(1, _pages + 1)) * _times,
        gs_input=list(range(1, _pages + 1)) if _large else None,
        gs_pages="1-%d" % _pages if _large else None, groups=LARGE if _large else None,
        slow=_large)(
        lambda times=_times, pages=_pages: node_listed(times, True, pages))


def doubling(levels):
    """levels nodes from the root down, each listing the next twice, the
    last listing page 1 twice: 2 ** levels listings of the page."""
    doc = Doc()
    nodes = [doc.reserve() for _ in range(levels)]
    doc.catalog(nodes[0])
    page = add_page(doc, 1, nodes[-1])
    for i, node in enumerate(nodes):
        below = nodes[i + 1] if i + 1 < levels else page
        doc.set(node, node_body([below, below], 2 ** (levels - i), nodes[i - 1] if i else None))
    return doc


# More listings than a writer can copy: the writer must end, with copies of
# page 1 only. The peers are not run on the input here (mutool walks the
# root's Count of 2^30 pages); --peers runs them with a time limit. The
# copies a writer may make run to thousands of pages: pdf-roundtrip only.
row("doubling-30", expect=("copies", 1), groups=LARGE, timeout=120, slow=True)(
    lambda: doubling(30))


def leaf_row(kind, extra=b"", box=True, with_content=True):
    """Pages 1 and 3 around a leaf (tag 2) of the given kind; the root holds
    a MediaBox for a leaf without its own."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    p1 = add_page(doc, 1, root)
    leaf = add_page(doc, 2, root, extra, kind=kind, box=box,
                    content=content(doc) if with_content else None)
    p3 = add_page(doc, 3, root)
    doc.set(root, node_body([p1, leaf, p3], 3, extra=b" /MediaBox [0 0 200 300]"))
    return doc


# mutool takes a /Type /Pages leaf for a node and cannot find the pages the
# root's Count promises; Ghostscript finds page 1 only (nor does it find the
# pages after an untyped bare leaf).
@row("pages-leaf-with-content", mutool_input="error", gs_input=[1])
def pages_leaf_with_content():
    return leaf_row(b"/Type /Pages")


@row("font-leaf-with-content")
def font_leaf_with_content():
    return leaf_row(b"/Type /Font /Subtype /Type1 /BaseFont /Helvetica")


@row("other-leaf-resources-only")
def other_leaf_resources_only():
    return leaf_row(b"/Type /XObject", b" /Resources << /ProcSet [/PDF] >>", box=False,
                    with_content=False)


@row("page-without-content")
def page_without_content():
    return leaf_row(b"/Type /Page", box=False, with_content=False)


@row("untyped-bare-leaf", gs_input=[1])
def untyped_bare_leaf():
    return leaf_row(b"", box=False, with_content=False)


# mutool takes a /Type /Page node for a page and cannot find the pages the
# root's Count promises; Ghostscript draws it as an empty page of its own
# size after page 1, then page 4.
@row("page-typed-node", mutool_input="error", gs_input=[1, "-", 4])
def page_typed_node():
    doc = Doc()
    root, node = doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1 = add_page(doc, 1, root)
    p2, p3 = add_page(doc, 2, node), add_page(doc, 3, node)
    p4 = add_page(doc, 4, root)
    doc.set(node, node_body([p2, p3], 2, root, kind=b"/Type /Page"))
    doc.set(root, node_body([p1, node, p4], 4))
    return doc


# mutool takes the /Type /Page node for a page and stops at the root's Count;
# Ghostscript draws it (empty) between the two pages.
@row("page-typed-node-no-kids", mutool_input=[1, 99], gs_input=[1, 99, 2])
def page_typed_node_no_kids():
    doc = Doc()
    root, node = doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1, p2 = add_page(doc, 1, root), add_page(doc, 2, root)
    doc.set(node, node_body([], 0, root, kind=b"/Type /Page",
                            extra=b" /MediaBox [0 0 199 300] /PageTag 99"))
    doc.set(root, node_body([p1, node, p2], 2))
    return doc


# Ghostscript finds no pages under a root without /Type /Pages.
@row("no-types", gs_input=[])
def no_types():
    doc = Doc()
    root, node = doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1 = add_page(doc, 1, root, kind=b"")
    p2, p3 = add_page(doc, 2, node, kind=b""), add_page(doc, 3, node, kind=b"")
    doc.set(node, node_body([p2, p3], 2, root, kind=b""))
    doc.set(root, node_body([p1, node], 3, kind=b""))
    return doc


@row("escaped-types")
def escaped_types():
    doc = Doc()
    root, node = doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1 = add_page(doc, 1, root, kind=b"/Type /Pa#67e")
    p2 = add_page(doc, 2, node, kind=b"/Type /Pa#67e")
    doc.set(node, node_body([p2], 1, root, kind=b"/Type /P#61ges"))
    doc.set(root, node_body([p1, node], 2, kind=b"/Type /P#61ges"))
    return doc


@row("catalog-untyped", expect="refused")
def catalog_untyped():
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root, typed=False)
    p1 = add_page(doc, 1, root)
    doc.set(root, node_body([p1], 1))
    return doc


def chain(length, inherited=()):
    """Pages 1 and 3 on the root around a chain of length nodes with page 2
    at the bottom; the root holds the inherited keys named (see INHERITED)
    for the pages."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    extra, drawing, bottom_box = b"", None, "mediabox" not in inherited
    for key in inherited:
        extra += INHERITED[key]
    if "resources" in inherited:
        # The pages draw their square through a form the root's Resources
        # hold: a page that loses them draws nothing.
        data = b"0 0 1 rg 10 10 80 80 re f"
        form = doc.add(b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length %d >>\n"
                       b"stream\n" % len(data) + data + b"\nendstream")
        extra += b" /Resources << /XObject << /Fx %d 0 R >> >>" % form
        data = b"/Fx Do"
        drawing = doc.add(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    drawing = drawing or content(doc)
    p1 = add_page(doc, 1, root, content=drawing)
    nodes = [doc.reserve() for _ in range(length)]
    p2 = add_page(doc, 2, nodes[-1], content=drawing, box=bottom_box)
    p3 = add_page(doc, 3, root, content=drawing)
    for i, node in enumerate(nodes):
        below = nodes[i + 1] if i + 1 < length else p2
        doc.set(node, node_body([below], 1, nodes[i - 1] if i else root))
    doc.set(root, node_body([p1, nodes[0], p3], 3, extra=extra))
    return doc


# Keys a page inherits, as the root of the chain rows holds them; a page
# that loses one is drawn otherwise. The bottom page of a row inheriting the
# MediaBox has no box of its own.
INHERITED = {
    "resources": b"",
    "rotate": b" /Rotate 90",
    "cropbox": b" /CropBox [10 20 90 280]",
    "mediabox": b" /MediaBox [0 0 250 300]",
}


for _length in (65, 80, 300, 1000, 10000):
    row("chain-%d" % _length, slow=_length >= 1000)(lambda length=_length: chain(length))
# qpdf does not read a chain this deep (it runs out of stack): the output is
# made flat by `mutool clean -d`, which reads no page tree, and its tree is
# walked here. pdf-fix and tessarin -process take minutes over its 100,000
# objects; a split reads the pages alone.
row("chain-100000", expect=[1, 2, 3], groups=("roundtrip", "split"), reader="flat",
    slow=True)(lambda: chain(100000))
# The bottom page more than 256 levels under the root it inherits from.
for _length in (257, 300):
    for _key in tuple(INHERITED) + ("all",):
        row("chain-%d-inherits-%s" % (_length, _key))(
            lambda length=_length, key=_key: chain(length, tuple(INHERITED) if key == "all"
                                                   else (key,)))


@row("name-G#zz-on-page")
def name_bad_escape():
    return leaf_row(b"/Type /Page", b" /G#zz 1")


@row("name-G#-on-page")
def name_cut_escape():
    return leaf_row(b"/Type /Page", b" /G# 1")


@row("name-F#zz-in-resources")
def name_bad_escape_resources():
    doc = Doc()
    font = doc.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    text = b"BT /F#zz 12 Tf 10 10 Td (x) Tj ET"
    stream = doc.add(b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream")
    root = doc.reserve()
    doc.catalog(root)
    p1 = add_page(doc, 1, root)
    p2 = add_page(doc, 2, root, b" /Resources << /Font << /F#zz %d 0 R >> >>" % font,
                  content=stream)
    p3 = add_page(doc, 3, root)
    doc.set(root, node_body([p1, p2, p3], 3))
    return doc


@row("name-G#zz-on-node")
def name_bad_escape_node():
    doc = Doc()
    root, node = doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1, p2 = add_page(doc, 1, node), add_page(doc, 2, root)
    doc.set(node, node_body([p1], 1, root, extra=b" /G#zz 1"))
    doc.set(root, node_body([node, p2], 2))
    return doc


# Keys a dictionary of the tree holds whose text the parser must read past:
# names longer than 127 bytes, as a key and as a value, and a hex string
# with bytes that are no hex digits.
ODD_TEXT = {
    "name-128": b" /" + b"N" * 128 + b" 1",
    "name-1000": b" /" + b"N" * 1000 + b" 1",
    "name-value-1000": b" /Long /" + b"V" * 1000,
    "hex-zz": b" /Hex <41zz42>",
}


def odd_text(text, on_node):
    """Page 1 in a node, page 2 and 3 on the root; page 2, or the node, holds
    the text."""
    doc = Doc()
    root, node = doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1 = add_page(doc, 1, node)
    p2 = add_page(doc, 2, root, b"" if on_node else text)
    p3 = add_page(doc, 3, root)
    doc.set(node, node_body([p1], 1, root, extra=text if on_node else b""))
    doc.set(root, node_body([node, p2, p3], 3))
    return doc


# qpdf and mutool read every row so. Ghostscript loses the dictionary with
# the bad hex string and the pages after it: it draws page 1 only, and no
# page when the node holds the string.
for _name, _text in ODD_TEXT.items():
    for _on_node in (False, True):
        row("%s-on-%s" % (_name, "node" if _on_node else "page"),
            gs_input=([] if _on_node else [1]) if _name == "hex-zz" else None)(
            lambda text=_text, on_node=_on_node: odd_text(text, on_node))


def packed(doc, stream, numbers):
    doc.revisions[-1].xref = "stream"
    doc.revisions[-1].packed[stream] = numbers


@row("object-stream")
def object_stream():
    doc = twice_across_subtrees()
    # Everything but the content stream goes into one object stream.
    numbers = [n for n in doc.revisions[0].objects if n != doc.content]
    packed(doc, doc.reserve(), numbers)
    return doc


@row("object-stream-header-twice")
def object_stream_header_twice():
    doc = flat([1, 2, 3])
    pages = [n for n, body in doc.revisions[0].objects.items() if b"/PageTag" in body]
    numbers = [n for n in doc.revisions[0].objects if n != doc.content]
    packed(doc, doc.reserve(), numbers + [pages[1]])
    return doc


@row("page-in-two-object-streams")
def page_in_two_object_streams():
    doc = flat([1, 2])
    root = min(n for n, body in doc.revisions[0].objects.items() if b"/Kids" in body)
    pages = [n for n, body in doc.revisions[0].objects.items() if b"/PageTag" in body]
    packed(doc, doc.reserve(), [n for n in doc.revisions[0].objects if n != doc.content])
    doc.update("stream")
    # The update's stream holds page 1 again, now tagged 5.
    doc.set(pages[0], page_body(5, root, content=doc.content))
    packed(doc, doc.reserve(), [pages[0]])
    return doc


@row("update-adds-page")
def update_adds_page():
    doc = flat([1, 2])
    root = min(n for n, body in doc.revisions[0].objects.items() if b"/Kids" in body)
    pages = [n for n, body in doc.revisions[0].objects.items() if b"/PageTag" in body]
    doc.update()
    p3 = add_page(doc, 3, root)
    doc.set(root, node_body(pages + [p3], 3))
    return doc


@row("update-lists-page-twice")
def update_lists_page_twice():
    doc = flat([1, 2])
    root = min(n for n, body in doc.revisions[0].objects.items() if b"/Kids" in body)
    pages = [n for n, body in doc.revisions[0].objects.items() if b"/PageTag" in body]
    doc.update()
    doc.set(root, node_body(pages + [pages[0]], 3))
    return doc


# Kids that cannot be pages: (row suffix, a function of the doc giving the
# kid's text in a Kids array).
STRAYS = {
    "missing": lambda doc: ref(doc.reserve()),
    "null": lambda doc: ref(doc.add(b"null")),
    "null-direct": lambda doc: b"null",
    "integer": lambda doc: ref(doc.add(b"7")),
    "integer-direct": lambda doc: b"7",
    "font": lambda doc: ref(doc.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")),
    "pages-without-kids": lambda doc: ref(doc.add(b"<< /Type /Pages /Count 0 >>")),
}


def strays(kinds):
    """Two pages with stray kids before, between and after them."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    p1, p2 = add_page(doc, 1, root), add_page(doc, 2, root)
    kids = []
    for place in range(3):
        kids += [STRAYS[kind](doc) for kind in kinds]
        if place < 2:
            kids.append(ref((p1, p2)[place]))
    doc.set(root, node_body(kids, 2))
    return doc


# How mutool reads the stray rows' inputs: it takes a stray kid for an empty
# page without a tag and stops at the root's Count (2, the real pages), so it
# lists the first stray and page 1; it skips a /Pages dictionary without Kids
# (Count 0); a null written in the array it takes for a cycle. qpdf cannot
# read a Kids array holding a null. Ghostscript finds no page where a kid
# cannot be a page, and so draws none of these files, but for a stray /Font,
# which it draws as mutool lists it, and the /Pages dictionary, which it
# skips.
for _kind in STRAYS:
    _expect, _mutool, _gs = "qpdf-less-empty", ["-", 1], []
    if _kind == "null-direct":
        _expect, _mutool = [1, 2], "error"
    elif _kind == "pages-without-kids":
        _mutool = _gs = None
    elif _kind == "font":
        _gs = ["-", 1]
    row("stray-" + _kind, expect=_expect, mutool_input=_mutool,
        gs_input=_gs)(lambda kind=_kind: strays([kind]))
row("stray-all", expect="qpdf-less-empty", mutool_input=["-", "-"],
    gs_input=[])(lambda: strays([k for k in STRAYS if k != "null-direct"]))


def generation_mismatch(listed, held):
    """Pages 1 to 3 on the root, page 2 listed with the generation listed and
    held as an object of the generation held."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    p1, p2, p3 = (add_page(doc, tag, root) for tag in (1, 2, 3))
    doc.generations[p2] = held
    doc.set(root, node_body([p1, b"%d %d R" % (p2, listed), p3], 3))
    return doc


# qpdf lists an empty page for the kid whose generation the file does not
# hold; mutool and Ghostscript read the object the file holds.
row("kids-generation-1-held-0", expect=[1, 2, 3])(lambda: generation_mismatch(1, 0))
row("kids-generation-0-held-1", expect=[1, 2, 3])(lambda: generation_mismatch(0, 1))


def loop(depth, to_self=False):
    """Page 1 on the root, then a chain of depth nodes whose last lists page 2
    and then the root (or itself)."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    nodes = [doc.reserve() for _ in range(depth)]
    p1, p2 = add_page(doc, 1, root), add_page(doc, 2, nodes[-1])
    for i, node in enumerate(nodes):
        kids = [nodes[i + 1]] if i + 1 < depth else [p2, node if to_self else root]
        doc.set(node, node_body(kids, 1, nodes[i - 1] if i else root))
    doc.set(root, node_body([p1, nodes[0]], 2))
    return doc


# qpdf refuses loops; mutool leaves out the kid that closes one.
row("loop-to-ancestor", expect=[1, 2])(lambda: loop(1))
row("loop-deep", expect=[1, 2])(lambda: loop(3))
row("self-loop", expect=[1, 2])(lambda: loop(1, to_self=True))


def counted(counts):
    """Pages 1 to 4 in two nodes under the root; counts gives the root's and
    the nodes' /Count (None: none written)."""
    doc = Doc()
    root, a, b = doc.reserve(), doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1, p2 = add_page(doc, 1, a), add_page(doc, 2, a)
    p3, p4 = add_page(doc, 3, b), add_page(doc, 4, b)
    doc.set(a, node_body([p1, p2], counts[1], root))
    doc.set(b, node_body([p3, p4], counts[2], root))
    doc.set(root, node_body([a, b], counts[0]))
    return doc


# mutool trusts the Counts: it cannot find the pages a Count too high
# promises, lists only as many as a Count too low says, and none without one.
# Ghostscript reads the Counts alike, but for the four pages under Counts
# too high, which it draws.
row("count-too-high", mutool_input="error")(lambda: counted((9, 5, 2)))
row("count-too-low", mutool_input=[1, 3], gs_input=[1, 3])(lambda: counted((2, 1, 1)))
row("count-missing", mutool_input=[], gs_input=[])(lambda: counted((None, None, None)))

# ---------------------------------------------------------------- the peers

# mutool runs at once over the files of one output.
MUTOOL_RUNS = 4
# The address space a writer may take, where prlimit can bound it: a writer
# that copies pages without bound fails instead of taking the machine's
# memory.
WRITER_MEMORY = 4 << 30


def run(args, timeout=ROW_TIMEOUT, **kw):
    try:
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        return None


def run_writer(args, timeout=ROW_TIMEOUT, **kw):
    limit = ["prlimit", "--as=%d" % WRITER_MEMORY, "--"] if shutil.which("prlimit") else []
    return run(limit + args, timeout, **kw)


def tag_of(value):
    if value is None:
        return "-"
    return int(value) if isinstance(value, int) else str(value)


def qpdf_read(path, timeout=ROW_TIMEOUT):
    """(page tags, objects, None): the pages as qpdf lists them, and its
    objects; (None, None, why) when qpdf cannot list them."""
    done = run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path], timeout)
    if done is None:
        return None, None, "qpdf timed out"
    try:
        data = json.loads(done.stdout)
    except ValueError:
        return None, None, "qpdf: " + done.stderr.decode("latin-1").strip()[-300:]
    objects = data["qpdf"][1]
    tags = []
    for page in data["pages"]:
        value = objects.get("obj:" + page["object"], {}).get("value", {})
        tags.append(tag_of(value.get("/PageTag") if isinstance(value, dict) else None))
    return tags, objects, None


def mutool_read(path, timeout=ROW_TIMEOUT):
    """The page tags as mutool lists them, "error" or "timeout": the pages
    mutool's page lookup finds, as `mutool show` lists them. (A mutool
    script's findPage finds the same pages, but whether it calls a deep chain
    a cycle changes with the script's own text.)"""
    done = run(["mutool", "show", path, "pages/*/PageTag"], timeout)
    if done is None:
        return "timeout"
    if done.returncode != 0:
        return "error"
    return [int(t) if t.lstrip("-").isdigit() else "-" if t == "null" else t
            for t in done.stdout.decode("latin-1").split()]


def mutool_read_all(paths, timeout=ROW_TIMEOUT):
    """mutool_read of each file, a few at once."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=MUTOOL_RUNS) as pool:
        return list(pool.map(lambda path: mutool_read(path, timeout), paths))


PAGE_TREE_WARNING = re.compile(
    r"appears more than once|/Type key should be|Loop detected|pages tree|page tree|/Kids|"
    r"/Parent", re.I)


def qpdf_check(path):
    """The page-tree warnings and errors of qpdf --check, as text lines."""
    done = run(["qpdf", "--check", path])
    if done is None:
        return ["qpdf --check timed out"]
    lines = (done.stdout + done.stderr).decode("latin-1").splitlines()
    problems = [l for l in lines if PAGE_TREE_WARNING.search(l.replace(path, ""))]
    if done.returncode not in (0, 3):
        problems.append("qpdf --check exit %d: %s" % (done.returncode, " / ".join(lines[-3:])))
    return problems


def parent_faults(objects):
    """Pages of qpdf's objects whose /Parent is not the node listing them."""
    def value(reference):
        entry = objects.get("obj:" + reference) if isinstance(reference, str) else None
        return entry.get("value") if entry else None

    faults = []
    root = value(objects.get("trailer", {}).get("value", {}).get("/Root"))
    top = root.get("/Pages") if isinstance(root, dict) else None
    stack, seen = [top], set()
    while stack:
        node = stack.pop()
        if node in seen or not isinstance(node, str):
            continue
        seen.add(node)
        kids = (value(node) or {}).get("/Kids")
        if isinstance(kids, str):
            kids = value(kids)
        for kid in kids or []:
            body = value(kid)
            if not isinstance(body, dict):
                continue
            if "/Kids" in body:
                stack.append(kid)
            elif body.get("/Parent") != node:
                faults.append("page %s (tag %s) has /Parent %s, listed under %s" %
                              (kid, tag_of(body.get("/PageTag")), body.get("/Parent"), node))
    return faults


OBJECT = re.compile(rb"(?m)^(\d+) 0 obj\b(.*?)\bendobj", re.S)
KIDS = re.compile(rb"/Kids\s*(?:\[([^\]]*)\]|(\d+) 0 R)")
REFERENCE = re.compile(rb"(\d+) 0 R")


def flat_read(path, work):
    """(page tags, faults) of a file made flat by mutool clean, its tree
    walked here without recursion; (None, faults) when it cannot be."""
    flat = os.path.join(work, "flat-" + os.path.basename(path))
    done = run(["mutool", "clean", "-d", path, flat])
    if done is None or done.returncode != 0:
        return None, ["mutool clean cannot read %s" % os.path.basename(path)]
    with open(flat, "rb") as f:
        data = f.read()
    bodies = {int(m.group(1)): m.group(2) for m in OBJECT.finditer(data)}
    trailer = re.search(rb"trailer\s*<<.*?/Root (\d+) 0 R", data, re.S)
    catalog = bodies.get(int(trailer.group(1))) if trailer else None
    top = re.search(rb"/Pages (\d+) 0 R", catalog or b"")
    if not top:
        return None, ["no page tree root in the flattened file"]
    tags, faults, seen = [], [], set()
    stack = [(int(top.group(1)), None)]
    while stack:
        number, parent = stack.pop()
        body = bodies.get(number, b"")
        kids = KIDS.search(body)
        if kids is None:
            tag = re.search(rb"/PageTag (\d+)", body)
            tags.append(int(tag.group(1)) if tag else "-")
            listed = re.search(rb"/Parent (\d+) 0 R", body)
            if not listed or int(listed.group(1)) != parent:
                faults.append("page %d has /Parent %s, listed under %d" % (
                    number, listed.group(1).decode() if listed else None, parent))
            continue
        if number in seen:
            faults.append("node %d is listed more than once" % number)
            continue
        seen.add(number)
        items = kids.group(1) if kids.group(1) is not None else bodies.get(
            int(kids.group(2)), b"")
        stack += reversed([(int(n), number) for n in REFERENCE.findall(items)])
    return tags, faults


# ---------------------------------------------------------------- the writers


def write_roundtrip(tools, path, work, timeout=ROW_TIMEOUT):
    out = os.path.join(work, "out.pdf")
    done = run_writer([tools["roundtrip"], path, out], timeout)
    return finish(done, [out] if os.path.exists(out) else [])


def write_fix(tools, path, work, timeout=ROW_TIMEOUT):
    out = os.path.join(work, "out.pdf")
    done = run_writer([tools["fix"], path, out, "--all"], timeout)
    return finish(done, [out] if os.path.exists(out) else [])


def write_split(tools, path, work, timeout=ROW_TIMEOUT):
    folder = os.path.join(work, "split")
    os.makedirs(folder)
    done = run_writer([tools["postprocess"], path, folder, "--split", "--no-thumbnails"], timeout)
    return finish(done, split_outputs(folder, "in"))


def split_outputs(folder, stem):
    """The split files in page order: the first is named as the input, the
    others add " N" (the page number) to its name."""
    def number(name):
        if name == stem + ".pdf":
            return 1
        found = re.fullmatch(re.escape(stem) + r" (\d+)\.pdf", name)
        return int(found.group(1)) if found else 0

    names = [n for n in os.listdir(folder) if n.lower().endswith(".pdf")]
    return [os.path.join(folder, n) for n in sorted(names, key=number)]


# The process group's destination: a section of the sample database whose
# publisher takes jobs of any size, its check settings changed to take files
# of several pages (every publisher of the sample database refuses them).
PROCESS_TICKET = {"destinations": [{
    "country": ["DE"], "publisher": ["NTV", "Nordtor Verlag"],
    "publication": ["NTB", "Nordtor Tageblatt"], "section": ["LO", "Lokales"],
    "style": "process"}]}
PROCESS_MECH_SPEC = 21
# What the destination's publisher checks, changed so that these files are
# delivered: files of several pages taken. Ink coverage stays measured: the
# renderer draws every page of these trees, and a page it could not find
# ("renderer finds no page 1") would be a fault that keeps the file back.
PROCESS_DESTINATION_CHECKS = {"PDFMultiPage": {"sev": "ignore"}}
# The run's own check settings: bench/data/process-corpus.mvs without a PDF
# version limit (its PDF 1.3 restriction makes object streams a fault).
PROCESS_CHECKS = {"PDFVersionTooHigh": {"sev": "ignore"}}


def prepare_process(tools, folder):
    """Writes the process group's database, ticket and check settings into
    folder; None, or why they cannot be made."""
    with open(os.path.join(SOURCE, "samples", "sample-db.json")) as f:
        database = json.load(f)
    for spec in database["mechspec"]:
        if spec["mechSpecID"] == PROCESS_MECH_SPEC:
            spec["settings"].update(PROCESS_DESTINATION_CHECKS)
    source = os.path.join(folder, "process-db.json")
    with open(source, "w") as f:
        json.dump(database, f)
    with open(os.path.join(SOURCE, "bench", "data", "process-corpus.mvs")) as f:
        settings = json.load(f)
    settings["checks"].update(PROCESS_CHECKS)
    with open(os.path.join(folder, "process.mvs"), "w") as f:
        json.dump(settings, f)
    with open(os.path.join(folder, "process.tsticket"), "w") as f:
        json.dump(PROCESS_TICKET, f)
    done = run([tools["make_db"], source, os.path.join(folder, "process.db")])
    if done is None or done.returncode != 0:
        return "make-sample-db failed: %s" % (done.stderr.decode("latin-1")[-300:] if done
                                              else "timed out")
    return None


def write_process(tools, path, work, timeout=ROW_TIMEOUT):
    """tessarin -process in folders of its own, with a copy of the database
    (the program opens it beside a decrypted copy); the delivered file."""
    home = os.path.join(work, "home")
    for sub in ("common", "appdata", "config", "color", "desktop", "tmp", "out"):
        os.makedirs(os.path.join(home, sub))
    shared = os.path.dirname(work)
    shutil.copy(os.path.join(shared, "process.db"), os.path.join(home, "process.db"))
    with open(os.path.join(home, "common", "Tessarin.ini"), "w") as f:
        f.write("DBPATH %s\n" % os.path.join(home, "process.db"))
    env = dict(os.environ, LC_ALL="C", TMPDIR=os.path.join(home, "tmp"),
               TS_COMMON_DATA_DIR=os.path.join(home, "common"),
               TS_APPDATA_DIR=os.path.join(home, "appdata"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               TS_COLOR_DIR=os.path.join(home, "color"),
               TS_DESKTOP_DIR=os.path.join(home, "desktop"))
    out = os.path.join(home, "out")
    report = os.path.join(home, "report.txt")
    done = run_writer([tools["tessarin"], "-process", "-i", path, "-o", out + "/", "-t",
                       os.path.join(shared, "process.tsticket"), "-v",
                       os.path.join(shared, "process.mvs"), "-r", report], timeout, env=env)
    outputs = sorted(os.path.join(out, n) for n in os.listdir(out) if n.lower().endswith(".pdf"))
    if done is not None and done.returncode == 0 and not outputs and os.path.exists(report):
        # Not delivered: the report says why.
        with open(report, encoding="utf-8", errors="replace") as f:
            faults = [l.strip() for l in f if l.startswith("Fault:")]
        return outputs, "nothing delivered: " + " / ".join(faults)
    return finish(done, outputs)


def finish(done, outputs):
    """(outputs, None) or (outputs, what went wrong)."""
    if done is None:
        return outputs, "timed out"
    if done.returncode != 0:
        return outputs, "exit %d: %s" % (done.returncode,
                                         done.stderr.decode("latin-1").strip()[-300:])
    return outputs, None


WRITERS = {"roundtrip": write_roundtrip, "fix": write_fix, "split": write_split,
           "process": write_process}

# ---------------------------------------------------------------- one row


def expected_list(entry, path):
    """(expected tags, "refused" or ("copies", tag), None) or (None, why
    not)."""
    expect = entry["expect"]
    if expect == "refused" or isinstance(expect, (list, tuple)):
        return expect, None
    tags, _, problem = qpdf_read(path)
    if tags is None:
        return None, "qpdf cannot read the input (%s); the row needs a written list" % problem
    if expect == "qpdf-less-empty":
        tags = [t for t in tags if t != "-"]
    return tags, None


def write_input(entry, folder):
    """The row's input, written in a folder of its own."""
    work = os.path.join(folder, entry["name"])
    os.makedirs(work)
    path = os.path.join(work, "in.pdf")
    with open(path, "wb") as f:
        f.write(write(entry["make"]()))
    return path


def drawn_row(entry):
    """Whether Ghostscript's drawings of the row's input and output are
    compared: not for a refusal, copies, nor a tree too deep for qpdf."""
    return (entry["reader"] == "peers" and entry["expect"] != "refused" and
            not isinstance(entry["expect"], tuple))


def check_row(entry, path, group, tools, pool):
    """The row's result: status "ok", "fail" or "table", lines, the seconds
    the writer took, the expected list, and the files whose drawings are to
    be compared with the input's (draw; a large one drawn in pool at once:
    drawing)."""
    result = dict(status="table", lines=[], took=0.0, draw=[], drawing=[], expected=None)
    work = os.path.dirname(path)
    expected, problem = expected_list(entry, path)
    if expected is None:
        result["lines"].append(problem)
        return result
    result["expected"] = expected
    copies = isinstance(expected, tuple)
    lines = result["lines"]
    if expected != "refused" and not copies:
        peer = mutool_read(path)
        wanted = entry["mutool_input"] if entry["mutool_input"] is not None else expected
        if peer != wanted:
            lines.append("mutool reads the input as %s, the row says %s" % (show(peer),
                                                                           show(wanted)))
    started = time.monotonic()
    outputs, failure = WRITERS[group](tools, path, work, entry["timeout"])
    result["took"] = time.monotonic() - started
    status = "table" if lines else "ok"
    shown = "copies of page %s" % expected[1] if copies else show(expected)
    faults = []
    if expected == "refused":
        if failure is None or outputs:
            faults.append("expected a refusal, got %s with %d output(s)" % (
                failure or "success", len(outputs)))
    elif failure is not None:
        faults.append("expected %s, the writer failed: %s" % (shown, failure))
    elif not outputs:
        faults.append("expected %s, the writer wrote no file" % shown)
    elif entry["reader"] == "flat":
        got = []
        for out in outputs:
            tags, more = flat_read(out, work)
            got = got + tags if got is not None and tags is not None else None
            faults += more
        if got != expected:
            faults.insert(0, "expected %s, the flattened output holds %s" % (show(expected),
                                                                            show(got)))
    else:
        got_qpdf, got_mutool, faults = read_outputs(outputs, work)
        for peer, got in reversed((("qpdf", got_qpdf), ("mutool", got_mutool))):
            if (not isinstance(got, list) or not got or any(t != expected[1] for t in got)
                    if copies else got != expected):
                faults.insert(0, "expected %s, %s reads %s" % (shown, peer, show(got)))
        if drawn_row(entry):
            result["draw"] = outputs
            result["drawing"] = draw_large(pool, outputs, len(expected))
    result["status"] = "fail" if faults else status
    lines += faults
    return result


def draw_inputs(table, paths):
    """Ghostscript's drawing of the input of each row whose drawings are
    compared, by name; in a few runs for all rows, those of a page list
    (gs_pages) apart."""
    drawn = {}
    for pages in set(e["gs_pages"] for e in table if drawn_row(e)):
        names = [e["name"] for e in table if drawn_row(e) and e["gs_pages"] == pages]
        drawn.update(zip(names, ghostscript_ink.drawings([paths[n] for n in names],
                                                         ROW_TIMEOUT, pages)))
    return drawn


# Ghostscript takes tens of milliseconds a page: a single output of more
# pages than PAGES_PER_RUN is drawn as soon as it is written, in runs of so
# many pages, GS_RUNS at once.
GS_RUNS = 4
PAGES_PER_RUN = 500


def draw_large(pool, outputs, pages):
    """Ghostscript's drawing of a single output file of more expected pages
    than PAGES_PER_RUN started in pool, in runs of so many pages (its pages
    past those expected not drawn: the peers' lists show them): a list of
    futures of the runs' pages; an empty list for other outputs."""
    if len(outputs) != 1 or pages <= PAGES_PER_RUN:
        return []
    return [pool.submit(lambda first: ghostscript_ink.drawings(
        outputs, ROW_TIMEOUT, "%d-%d" % (first, min(first + PAGES_PER_RUN - 1, pages)))[0],
        first) for first in range(1, pages + 1, PAGES_PER_RUN)]


def draw_outputs(results):
    """Ghostscript's drawing of each row's output files, their pages in
    order (None where it did not end), by name: the large ones as drawn
    (draw_large), the files of the other rows in a few runs for all."""
    drawn = {}
    for name, result in results.items():
        if result["drawing"]:
            parts = [part.result() for part in result["drawing"]]
            drawn[name] = None if None in parts else [page for part in parts for page in part]
    files = [(name, path) for name, r in results.items() if name not in drawn
             for path in r["draw"]]
    for (name, _), pages in zip(files, ghostscript_ink.drawings([path for _, path in files],
                                                                ROW_TIMEOUT)):
        previous = drawn.get(name, [])
        drawn[name] = None if previous is None or pages is None else previous + pages
    return drawn


def compare_drawings(entry, result, drawn_input, drawn_output):
    """Adds to the row's result how Ghostscript reads its input otherwise
    than the row says, and where it draws the output's pages otherwise."""
    references, lines = input_drawings(entry, result["expected"], drawn_input)
    faults = drawing_faults(result["expected"], references, drawn_output)
    result["lines"] += lines + faults
    if faults:
        result["status"] = "fail"
    elif lines and result["status"] == "ok":
        result["status"] = "table"


# At most this many files of a writer's output are read one by one with
# qpdf, their Parents checked and qpdf --check run; qpdf lists the pages of
# more (a split of a large tree) from one file it makes of them all.
CHECKED_FILES = 10


def read_outputs(outputs, work):
    """(qpdf's page tags of the files in order or None, mutool's or "error",
    faults): each page of a file checked by qpdf must name the node that
    lists it as its /Parent, and qpdf --check of the file must pass without
    a page-tree warning."""
    got_qpdf, faults = [], []
    for out in outputs[:CHECKED_FILES]:
        tags, objects, problem = qpdf_read(out)
        if tags is None:
            faults.append("%s: %s" % (os.path.basename(out), problem))
            got_qpdf = None
        elif got_qpdf is not None:
            got_qpdf += tags
            faults += parent_faults(objects)
        faults += ["%s: %s" % (os.path.basename(out), p) for p in qpdf_check(out)]
    if len(outputs) > CHECKED_FILES:
        got_qpdf, more = qpdf_read_merged(outputs, work)
        faults += more
    got_mutool = []
    for peer in mutool_read_all(outputs):
        got_mutool = got_mutool + peer if isinstance(peer, list) and isinstance(
            got_mutool, list) else "error"
    return got_qpdf, got_mutool, faults


def qpdf_read_merged(paths, work):
    """(qpdf's page tags of the files in order, or None; its page-tree
    warnings): qpdf reads each file's pages into one file."""
    arguments = os.path.join(work, "merge.args")
    merged = os.path.join(work, "merged.pdf")
    with open(arguments, "w") as f:
        f.write("\n".join(["--empty", "--pages"] + paths + ["--", merged]) + "\n")
    done = run(["qpdf", "@" + arguments])
    if done is None:
        return None, ["qpdf timed out merging the outputs"]
    lines = done.stderr.decode("latin-1").splitlines()
    faults = ["merging the outputs: " + l for l in lines
              if PAGE_TREE_WARNING.search(l.replace(work, ""))]
    if done.returncode not in (0, 3):
        return None, faults + ["qpdf cannot merge the outputs (exit %d): %s" % (
            done.returncode, " / ".join(lines[-3:]))]
    tags, _, problem = qpdf_read(merged)
    return tags, faults + ([problem] if tags is None else [])


def input_drawings(entry, expected, drawn):
    """(Ghostscript's drawing of the input page at each place of the
    expected list, None where it draws no such page; lines on a reading of
    the input otherwise than the row says). Where Ghostscript draws the
    expected list, the input's page i stands for the output's page i;
    where it draws another list (gs_input), the page of the same tag."""
    wanted = entry["gs_input"] if entry["gs_input"] is not None else expected
    if drawn is None:
        return [None] * len(expected), ["Ghostscript did not end on the input"]
    if len(drawn) != len(wanted):
        return [None] * len(expected), [
            "Ghostscript draws %d pages of the input, the row says %d" % (len(drawn),
                                                                         len(wanted))]
    if entry["gs_input"] is None:
        return list(drawn), []
    by_tag = {}
    for tag, drawing in zip(wanted, drawn):
        by_tag.setdefault(tag, drawing)
    return [by_tag.get(tag) for tag in expected], []


def drawing_faults(expected, references, pages):
    """Where Ghostscript draws the output's pages otherwise than the input
    pages they stand for: another size, other inks or none."""
    if pages is None:
        return ["Ghostscript did not end on the output"]
    if len(pages) != len(expected):
        return ["expected %d pages, Ghostscript draws %d of the output" % (len(expected),
                                                                          len(pages))]
    faults = []
    for index, (tag, want, got) in enumerate(zip(expected, references, pages)):
        if want is not None and not same_drawing(want, got):
            faults.append("page %d (tag %s): Ghostscript draws the input's page %s, the "
                          "output's %s" % (index + 1, tag, drawing_text(want),
                                           drawing_text(got)))
    if len(faults) > 6:
        faults[5:] = ["... and %d pages more" % (len(faults) - 5)]
    return faults


def same_drawing(a, b):
    """The same size to a hundredth of a point and the same share of the
    page inked. A writer may turn colours into others (tessarin -process
    makes the RGB square CMYK with black), so the share inked is the largest
    share of any one ink: each page here draws one square, or nothing."""
    (size_a, inks_a), (size_b, inks_b) = a, b
    if any(abs(x - y) > 0.01 for x, y in zip(size_a, size_b)):
        return False
    if inks_a is None or inks_b is None:
        return inks_a == inks_b
    return abs(max(inks_a) - max(inks_b)) <= 0.0005


def drawing_text(drawing):
    size, inks = drawing
    if inks is None:
        ink = "no coverage"
    elif not any(inks):
        ink = "blank"
    else:
        ink = "CMYK " + " ".join("%g" % v for v in inks)
    return "%gx%g %s" % (size[0], size[1], ink)


def show(tags):
    if tags is None or isinstance(tags, str):
        return str(tags)
    if len(tags) > 12:
        return "[%s ... %s] (%d pages)" % (" ".join(map(str, tags[:6])),
                                            " ".join(map(str, tags[-3:])), len(tags))
    return "[%s]" % " ".join(map(str, tags))


# ---------------------------------------------------------------- the corpus

# Files qpdf cannot list the pages of as they are, with the reason and the
# peer whose count the rewrite must have instead ("mutool", or None where no
# peer reads the file: the rewrite must then only end cleanly, written or
# refused with an error). Paths relative to the source or the build folder.
CORPUS_EXCEPTIONS = {
    "tests/data/pdf-sample/truncated.pdf": ("cut short: qpdf finds no trailer", "mutool"),
    "tests/data/pdf-sample/truncated-objstm.pdf":
        ("cut short inside an object stream: qpdf finds no trailer, mutool and Ghostscript "
         "cannot open it", None),
    "BUILD/samples/sample-ad-damaged.pdf": ("damaged: qpdf finds no trailer", "mutool"),
    "tests/data/pdf-sample/flipped.pdf":
        ("bits flipped: qpdf makes pages of an integer and a string kid, which we leave "
         "out, and mends a page dictionary (object 6, a hex string with a '/' in it) that "
         "our parser cannot read and puts an empty page in place of; mutool finds a cycle, "
         "Ghostscript cannot open it", None),
}
# Encrypted files and their user passwords (tests/data/encrypted/make.sh,
# samples/make-sample-ad.sh, tests/data/preflight/make.sh).
CORPUS_PASSWORDS = {
    "tests/data/encrypted/rc4-40.pdf": "user",
    "tests/data/encrypted/rc4-128.pdf": "user",
    "tests/data/encrypted/rc4-128-v4.pdf": "user",
    "tests/data/encrypted/aes-128.pdf": "user",
    "tests/data/encrypted/aes-256.pdf": "user",
    "tests/data/encrypted/aes-256-r5.pdf": "user",
    "tests/data/encrypted/aes-256-utf8.pdf": "p\u00e4sswort",
    "tests/data/encrypted/long-password.pdf": "0123456789abcdefghijklmnopqrstuvWXYZ",
    "BUILD/samples/sample-ad-encrypted.pdf": "sample",
    "BUILD/tests/data/preflight/doc-encrypted-locked.pdf": "user",
}


def corpus_files(build):
    """(name, path) of every PDF file of the corpus, the name relative to the
    source folder, or "BUILD/" and the name relative to the build folder."""
    found = []
    for base, prefix, tops in ((SOURCE, "", ("tests/data", "samples")),
                               (build, "BUILD/", ("samples", "tests"))):
        for top in tops:
            for folder, dirs, names in os.walk(os.path.join(base, top)):
                dirs.sort()
                for name in sorted(names):
                    if name.lower().endswith(".pdf"):
                        path = os.path.join(folder, name)
                        found.append((prefix + os.path.relpath(path, base), path))
    return found


def qpdf_count(path, password=None):
    """(pages, None): the pages qpdf lists, less those it made of a kid that
    is no dictionary; (None, why) when qpdf cannot list them."""
    args = ["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path]
    if password is not None:
        args.insert(1, "--password=" + password)
    done = run(args)
    if done is None:
        return None, "qpdf timed out"
    try:
        data = json.loads(done.stdout)
    except ValueError:
        return None, done.stderr.decode("latin-1").strip().splitlines()[-1:]
    objects = data["qpdf"][1]
    return sum(1 for page in data["pages"] if isinstance(
        objects.get("obj:" + page["object"], {}).get("value"), dict)), None


def check_corpus_file(item, tools, folder):
    name, path = item
    password = CORPUS_PASSWORDS.get(name)
    work = tempfile.mkdtemp(dir=folder)
    out = os.path.join(work, "out.pdf")
    args = [tools["roundtrip"], path, out] + (["--password", password] if password else [])
    done = run(args)
    if done is None or done.returncode not in (0, 1):
        return name, "fail", "pdf-roundtrip %s" % ("timed out" if done is None else
                                                   "ended with %d" % done.returncode)
    wrote = done.returncode == 0 and os.path.exists(out)
    got, why = qpdf_count(out, password) if wrote else (None, "no rewrite")
    if got is None and wrote:
        got, why = qpdf_count(out)
    peer = "qpdf"
    if name in CORPUS_EXCEPTIONS:
        reason, peer = CORPUS_EXCEPTIONS[name]
        if peer is None:
            return name, "excepted", "%s; the rewrite has %s pages" % (reason, got)
        listed = mutool_read(path)
        want, problem = (len(listed), None) if listed != "error" else (None, "mutool fails")
    else:
        want, problem = qpdf_count(path, password)
    if want is None:
        return name, "fail", "%s cannot list the input's pages (%s)" % (peer, problem)
    if not wrote:
        return name, "fail", "expected %d pages, pdf-roundtrip failed: %s" % (
            want, done.stderr.decode("latin-1").strip()[-200:])
    if got != want:
        return name, "fail", "expected %d pages (%s), the rewrite has %s" % (
            want, peer, got if got is not None else why)
    return name, "ok", "%d pages (%s)" % (want, peer)


# ---------------------------------------------------------------- main


def find_tools(args):
    build = os.path.abspath(args.build)
    tools = {
        "roundtrip": args.roundtrip or os.path.join(build, "bench", "pdf-roundtrip"),
        "fix": args.fix or os.path.join(build, "bench", "pdf-fix"),
        "postprocess": args.postprocess or os.path.join(build, "bench", "pdf-postprocess"),
        "tessarin": args.tessarin or os.path.join(build, "source", "program", "tessarin"),
        "make_db": args.make_db or os.path.join(build, "samples", "make-sample-db"),
    }
    return build, tools


def in_parallel(function, items):
    with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
        return list(pool.map(function, items))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", nargs="?")
    parser.add_argument("--build")
    parser.add_argument("--roundtrip")
    parser.add_argument("--fix")
    parser.add_argument("--postprocess")
    parser.add_argument("--tessarin")
    parser.add_argument("--make-db")
    parser.add_argument("--rows", action="store_true")
    parser.add_argument("--groups", action="store_true")
    parser.add_argument("--peers", action="store_true")
    parser.add_argument("--before", action="append")
    parser.add_argument("--only", nargs="+")
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--keep")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    if args.rows:
        for entry in ROWS:
            expect = entry["expect"]
            only = " (%s only)" % ", ".join(entry["groups"]) if entry["groups"] else ""
            shown = (expect if isinstance(expect, str) else "copies of page %s" % expect[1]
                     if isinstance(expect, tuple) else show(expect))
            print("%-28s %s%s" % (entry["name"], shown, only))
        return 0
    if args.groups:
        print("\n".join(GROUPS))
        return 0
    if args.peers:
        return show_peers(args)
    if args.group not in GROUPS or not args.build:
        parser.print_usage(sys.stderr)
        return 2
    for program in (["qpdf", "--version"], ["mutool", "-v"], ["gs", "--version"]):
        if run(program) is None or shutil.which(program[0]) is None:
            print("page_tree_peer: %s cannot be run" % program[0], file=sys.stderr)
            return 2
    build, tools = find_tools(args)
    folder = args.keep or tempfile.mkdtemp(prefix="page-trees-")
    os.makedirs(folder, exist_ok=True)
    started = time.monotonic()
    try:
        if args.group == "corpus":
            failed = run_corpus(tools, folder, build, args)
        else:
            failed = run_table(tools, folder, args)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)
    print("%s: %.1f s" % (args.group, time.monotonic() - started))
    return 1 if failed else 0


# How long --peers lets a peer or a build read a row whose trees outgrow
# any copy (a copies row): the peers may refuse or walk without end.
COPIES_TIMEOUT = 30


def show_peers(args):
    """Prints how qpdf, mutool and Ghostscript read each row's input, beside
    what the row expects and the pages pdf-roundtrip writes of it: the
    build's own (ours, with --build or --roundtrip) and each older build of
    --before; then their counts in a table. A row where an older build kept
    a page ours leaves out is marked REGRESSION? unless all three peers read
    the input as ours writes it."""
    folder = args.keep or tempfile.mkdtemp(prefix="page-trees-")
    os.makedirs(folder, exist_ok=True)
    builds = []
    if args.build or args.roundtrip:
        builds.append(("ours", find_tools(args)[1]["roundtrip"]))
    for before in args.before or []:
        name, _, build = before.partition("=")
        builds.append((name, os.path.join(os.path.abspath(build), "bench", "pdf-roundtrip")))

    def read(entry):
        path = os.path.join(folder, entry["name"] + ".pdf")
        with open(path, "wb") as f:
            f.write(write(entry["make"]()))
        timeout = COPIES_TIMEOUT if isinstance(entry["expect"], tuple) else ROW_TIMEOUT
        listed, _, problem = qpdf_read(path, timeout)
        qpdf = listed if listed is not None else "timeout" if problem == "qpdf timed out" else \
            "refuses"
        drawn = ghostscript_ink.drawings([path], timeout)[0]
        expected, _ = expected_list(entry, path)
        written = {}
        for name, program in builds:
            out = os.path.join(folder, "%s.%s.pdf" % (entry["name"], name))
            done = run_writer([program, path, out], timeout)
            if done is None:
                written[name] = "timeout"
            elif done.returncode != 0 or not os.path.exists(out):
                written[name] = "fails"
            else:
                # qpdf refuses a tree that lists a node twice, and makes an
                # empty page of a kid that names a generation the file does
                # not hold: the pages a build kept are those of qpdf's list,
                # or of mutool's where it lists more.
                tags = qpdf_read(out, timeout)[0]
                listed = mutool_read(out, timeout)
                if isinstance(listed, list) and (tags is None or tagged(listed) > tagged(tags)):
                    tags = ListedBy(listed, "mutool")
                written[name] = tags if tags is not None else "unreadable"
        return dict(qpdf=qpdf, qpdf_problem=problem and problem.splitlines()[-1],
                    mutool=mutool_read(path, timeout),
                    gs=len(drawn) if drawn is not None else "timeout", expected=expected,
                    written=written)

    table = [e for e in ROWS if not args.only or e["name"] in args.only]
    results = in_parallel(read, table)
    lines = []
    for entry, result in zip(table, results):
        print(entry["name"])
        print("    qpdf      %s" % (show(result["qpdf"]) if isinstance(result["qpdf"], list)
                                   else "%s: %s" % (result["qpdf"], result["qpdf_problem"])))
        print("    mutool    %s" % show(result["mutool"]))
        print("    gs        %s pages" % result["gs"])
        expected = result["expected"]
        print("    expected  %s" % ("copies of page %s" % expected[1]
                                    if isinstance(expected, tuple) else show(expected)))
        for name, _ in builds:
            tags = result["written"][name]
            print("    %-9s %s%s" % (name, show(tags), by(tags)))
        flag = regression(result)
        if flag:
            print("    " + flag)
        lines.append([entry["name"], count(expected), count(result["qpdf"], expected),
                      count(result["mutool"], expected), count(result["gs"])] +
                     [count(result["written"][name], expected) + by(result["written"][name])
                      for name, _ in builds] + [flag])
    header = ["row", "expected", "qpdf", "mutool", "gs"] + [name for name, _ in builds] + [""]
    widths = [max(len(str(line[i])) for line in lines + [header]) for i in range(len(header))]
    print("\nPages of each list; N! where the list is not the expected one, (mutool) "
          "where mutool lists more pages of a build's output than qpdf.")
    for line in [header] + lines:
        print("  ".join(str(v).ljust(w) for v, w in zip(line, widths)).rstrip())
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


def tagged(tags):
    return sum(1 for t in tags if t != "-")


class ListedBy(list):
    """A page list read by a peer other than qpdf."""

    def __init__(self, tags, peer):
        super().__init__(tags)
        self.peer = peer


def by(tags):
    return " (%s)" % tags.peer if isinstance(tags, ListedBy) else ""


def count(value, expected=None):
    """A page list's length, with "!" when the list is not the expected
    one; or what stands for one."""
    if isinstance(value, tuple):
        return "copies"
    if not isinstance(value, list):
        return str(value)
    wrong = isinstance(expected, list) and list(value) != expected or isinstance(
        expected, tuple) and (not value or any(t != expected[1] for t in value))
    return "%d%s" % (len(value), "!" if wrong else "")


def regression(result):
    """"REGRESSION? ..." when an older build wrote a page that ours leaves
    out (pages without a tag are no pages of the input), unless the three
    peers read the input as ours writes it."""
    written = result["written"]
    ours = written.get("ours")
    if ours is None:
        return ""
    if (isinstance(ours, list) and result["qpdf"] == ours and result["mutool"] == ours and
            result["gs"] == len(ours)):
        return ""
    lost = []
    for name, tags in written.items():
        if name != "ours" and isinstance(tags, list):
            missing = collections.Counter(t for t in tags if t != "-") - collections.Counter(
                ours if isinstance(ours, list) else [])
            if missing:
                lost.append("%s kept %d page%s ours leaves out" % (
                    name, sum(missing.values()), "s" if sum(missing.values()) > 1 else ""))
    return "REGRESSION? " + "; ".join(lost) if lost else ""


def run_table(tools, folder, args):
    if args.group == "process":
        problem = prepare_process(tools, folder)
        if problem:
            print("process: " + problem)
            return 1
    # --large: the large rows alone, whichever group they are limited to.
    table = [e for e in ROWS if ((e["groups"] == LARGE) if args.large else
                                 (e["groups"] is None or args.group in e["groups"])) and
             (not args.only or e["name"] in args.only)]
    # The slowest rows first, so that they do not end the run alone.
    order = sorted(table, key=lambda e: not e["slow"])
    paths = dict(zip([e["name"] for e in order],
                     in_parallel(lambda e: write_input(e, folder), order)))
    # Ghostscript draws the inputs while the writers write them, a large
    # output as soon as it is written, and the others once all are written:
    # a few runs draw many files.
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool, \
            concurrent.futures.ThreadPoolExecutor(max_workers=GS_RUNS) as large:
        drawing = pool.submit(draw_inputs, table, paths)
        results = dict(zip([e["name"] for e in order], in_parallel(
            lambda e: check_row(e, paths[e["name"]], args.group, tools, large), order)))
        drawn_inputs = drawing.result()
        drawn_outputs = draw_outputs({name: r for name, r in results.items() if r["draw"]})
    counts = {"ok": 0, "fail": 0, "table": 0}
    for entry in table:
        result = results[entry["name"]]
        if result["draw"]:
            compare_drawings(entry, result, drawn_inputs[entry["name"]],
                             drawn_outputs[entry["name"]])
        counts[result["status"]] += 1
        if result["status"] != "ok" or args.verbose:
            print("%s %s (the writer %.1f s)" % (result["status"].upper(), entry["name"],
                                                 result["took"]))
            for line in result["lines"]:
                print("    " + line)
    print("%s: %d rows, %d failed, %d whose peers read the input otherwise than the row says" %
          (args.group, len(table), counts["fail"], counts["table"]))
    return counts["fail"] + counts["table"]


def run_corpus(tools, folder, build, args):
    files = corpus_files(build)
    results = in_parallel(lambda item: check_corpus_file(item, tools, folder), files)
    failed = 0
    for name, status, text in results:
        if status == "fail":
            failed += 1
        if status != "ok" or args.verbose:
            print("%s %s: %s" % (status.upper(), name, text))
    print("corpus: %d files, %d failed, %d excepted" % (
        len(files), failed, sum(1 for r in results if r[1] == "excepted")))
    return failed


if __name__ == "__main__":
    sys.exit(main())
