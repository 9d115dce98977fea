#!/usr/bin/env python3
"""Which pages a page tree holds, after each of our writers, checked against
qpdf and mutool over a table of small PDF files generated here.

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
                   parents, a null written in a Kids array): the list is the
                   row's own, and mutool must read the input so too (or as
                   the row says mutool reads it);
  refused          our library refuses the file (a catalog without /Type):
                   the writer must fail and write nothing.
The rule behind them: a dictionary with a /Kids array is a node, whatever
its /Type; one without is a page when it has /Contents, /MediaBox or
/Resources, when its /Type is /Page or when it has none; a page listed
several times stays listed each time, written as a copy of its own with its
own /Parent; depth has no bound; only what cannot be a page is left out (a
missing object, null, a non-dictionary, a dictionary of another kind with no
page content and no Kids, the kid that closes a loop).

Each row's input is written by the group's writer; the output's page list as
qpdf reads it and as mutool reads it must equal the expected list, each page
of the output must name the node that lists it as its /Parent, and
`qpdf --check` of the output must pass without a page-tree warning. A tree
too deep for either peer is made flat by `mutool clean -d` and walked here
(its list and /Parents checked, no qpdf --check).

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
  chain-65, chain-80, chain-300, chain-1000, chain-10000, chain-100000
                            a page at the bottom of a chain of that many
                            nodes, between two pages at the top
                            (chain-100000 in roundtrip and split only)
  name-G#zz-on-page         a page whose own keys hold /G#zz
  name-G#-on-page           a page whose own keys hold /G#
  name-F#zz-in-resources    a page whose Resources hold /F#zz
  name-G#zz-on-node         a node whose own keys hold /G#zz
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
                         [--keep DIR] [--verbose] [--only ROW...]
       page_tree_peer.py --rows | --groups | --peers [--only ROW...]
--peers prints how qpdf and mutool read each row's input.
Tools not named are looked for in BUILD (bench/, source/program/, samples/).
--keep DIR keeps every input and output there, a folder per row; --verbose
lists the rows that passed too.
Exit status: 0 when every row gives its expected list, 1 when one does not
(or when a peer reads an input otherwise than the row says), 2 on a usage
error or when qpdf or mutool cannot be run.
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
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

GROUPS = ("roundtrip", "fix", "split", "process", "corpus")
WORKERS = 8
ROW_TIMEOUT = 240

# ---------------------------------------------------------------- the files


class Doc:
    """The objects of a file, numbered as they are added; revisions after the
    first are incremental updates."""

    def __init__(self):
        self.revisions = [Revision()]
        self.next = 1
        self.content = None
        self.catalog_number = None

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
            entries[number] = (1, len(out), 0)
            out += b"%d 0 obj\n" % number + revision.objects[number] + b"\nendobj\n"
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
                kind, offset, _ = entries.get(number, (0, 0, 0))
                out += (b"%010d 00000 n \n" % offset) if kind else b"0000000000 65535 f \n"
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


def row(name, expect="qpdf", mutool_input=None, groups=None, reader="peers"):
    """Registers a row: expect is "qpdf", "qpdf-less-empty", "refused" or the
    list of tags; mutool_input is how mutool reads the input where that is not
    the expected list ("error" when it cannot); groups limits the row to
    those; reader "flat" reads the outputs by walking their flattened form
    where the peers cannot read them."""

    def register(function):
        ROWS.append(dict(name=name, make=function, expect=expect, mutool_input=mutool_input,
                         groups=groups, reader=reader))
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
# root's Count promises.
@row("pages-leaf-with-content", mutool_input="error")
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


@row("untyped-bare-leaf")
def untyped_bare_leaf():
    return leaf_row(b"", box=False, with_content=False)


# mutool takes a /Type /Page node for a page and cannot find the pages the
# root's Count promises.
@row("page-typed-node", mutool_input="error")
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


# mutool takes the /Type /Page node for a page and stops at the root's Count.
@row("page-typed-node-no-kids", mutool_input=[1, 99])
def page_typed_node_no_kids():
    doc = Doc()
    root, node = doc.reserve(), doc.reserve()
    doc.catalog(root)
    p1, p2 = add_page(doc, 1, root), add_page(doc, 2, root)
    doc.set(node, node_body([], 0, root, kind=b"/Type /Page",
                            extra=b" /MediaBox [0 0 199 300] /PageTag 99"))
    doc.set(root, node_body([p1, node, p2], 2))
    return doc


@row("no-types")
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


def chain(length):
    """Pages 1 and 3 on the root around a chain of length nodes with page 2
    at the bottom."""
    doc = Doc()
    root = doc.reserve()
    doc.catalog(root)
    p1 = add_page(doc, 1, root)
    nodes = [doc.reserve() for _ in range(length)]
    p2 = add_page(doc, 2, nodes[-1])
    p3 = add_page(doc, 3, root)
    for i, node in enumerate(nodes):
        below = nodes[i + 1] if i + 1 < length else p2
        doc.set(node, node_body([below], 1, nodes[i - 1] if i else root))
    doc.set(root, node_body([p1, nodes[0], p3], 3))
    return doc


for _length in (65, 80, 300, 1000, 10000):
    row("chain-%d" % _length)(lambda length=_length: chain(length))
# Neither peer reads a chain this deep (qpdf runs out of stack, mutool calls
# it a cycle): the output is made flat by `mutool clean -d`, which reads no
# page tree, and its tree is walked here. pdf-fix and tessarin -process take
# minutes over its 100,000 objects; a split reads the pages alone.
row("chain-100000", expect=[1, 2, 3], mutool_input="error", groups=("roundtrip", "split"),
    reader="flat")(lambda: chain(100000))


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
# read a Kids array holding a null.
for _kind in STRAYS:
    _expect, _mutool = "qpdf-less-empty", ["-", 1]
    if _kind == "null-direct":
        _expect, _mutool = [1, 2], "error"
    elif _kind == "pages-without-kids":
        _mutool = None
    row("stray-" + _kind, expect=_expect,
        mutool_input=_mutool)(lambda kind=_kind: strays([kind]))
row("stray-all", expect="qpdf-less-empty",
    mutool_input=["-", "-"])(lambda: strays([k for k in STRAYS if k != "null-direct"]))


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
row("count-too-high", mutool_input="error")(lambda: counted((9, 5, 2)))
row("count-too-low", mutool_input=[1, 3])(lambda: counted((2, 1, 1)))
row("count-missing", mutool_input=[])(lambda: counted((None, None, None)))

# ---------------------------------------------------------------- the peers

MUTOOL_SCRIPT = r"""
var doc = new PDFDocument(scriptArgs[0]);
var n = doc.countPages();
var out = [];
function text(o) { return (o === undefined || o === null || o.isNull()) ? "-" : o.toString(); }
for (var i = 0; i < n; ++i) {
  try { out.push(text(doc.findPage(i).get("PageTag"))); }
  catch (e) { print("ERROR " + e); quit(); }
}
print("PAGES " + out.join(" "));
"""


def run(args, timeout=ROW_TIMEOUT, **kw):
    try:
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        return None


def tag_of(value):
    if value is None:
        return "-"
    return int(value) if isinstance(value, int) else str(value)


def qpdf_read(path):
    """(page tags, objects, None): the pages as qpdf lists them, and its
    objects; (None, None, why) when qpdf cannot list them."""
    done = run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path])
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


def mutool_read(path, script):
    """The page tags as mutool lists them, or "error"."""
    done = run(["mutool", "run", script, path])
    if done is None:
        return "error"
    for line in done.stdout.decode("latin-1").splitlines():
        if line.startswith("PAGES"):
            return [int(t) if t.lstrip("-").isdigit() else t for t in line.split()[1:]]
    return "error"


PAGE_TREE_WARNING = re.compile(
    r"appears more than once|/Type key should be|Loop detected|pages tree|page tree|/Kids|"
    r"/Parent", re.I)


def qpdf_check(path):
    """The page-tree warnings and errors of qpdf --check, as text lines."""
    done = run(["qpdf", "--check", path])
    if done is None:
        return ["qpdf --check timed out"]
    lines = (done.stdout + done.stderr).decode("latin-1").splitlines()
    problems = [l for l in lines if PAGE_TREE_WARNING.search(l)]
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


def write_roundtrip(tools, path, work):
    out = os.path.join(work, "out.pdf")
    done = run([tools["roundtrip"], path, out])
    return finish(done, [out] if os.path.exists(out) else [])


def write_fix(tools, path, work):
    out = os.path.join(work, "out.pdf")
    done = run([tools["fix"], path, out, "--all"])
    return finish(done, [out] if os.path.exists(out) else [])


def write_split(tools, path, work):
    folder = os.path.join(work, "split")
    os.makedirs(folder)
    done = run([tools["postprocess"], path, folder, "--split", "--no-thumbnails"])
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


def write_process(tools, path, work):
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
    done = run([tools["tessarin"], "-process", "-i", path, "-o", out + "/", "-t",
                os.path.join(shared, "process.tsticket"), "-v",
                os.path.join(shared, "process.mvs"), "-r", report],
               env=env)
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
    """(expected tags or "refused", None) or (None, why not)."""
    expect = entry["expect"]
    if expect == "refused" or isinstance(expect, list):
        return expect, None
    tags, _, problem = qpdf_read(path)
    if tags is None:
        return None, "qpdf cannot read the input (%s); the row needs a written list" % problem
    if expect == "qpdf-less-empty":
        tags = [t for t in tags if t != "-"]
    return tags, None


def check_row(entry, group, tools, folder, script):
    """(status, lines): status "ok", "fail" or "table"."""
    work = os.path.join(folder, entry["name"])
    os.makedirs(work)
    path = os.path.join(work, "in.pdf")
    with open(path, "wb") as f:
        f.write(write(entry["make"]()))
    expected, problem = expected_list(entry, path)
    if expected is None:
        return "table", [problem], 0.0
    lines = []
    status = "ok"
    if expected != "refused":
        peer = mutool_read(path, script)
        wanted = entry["mutool_input"] if entry["mutool_input"] is not None else expected
        if peer != wanted:
            status = "table"
            lines.append("mutool reads the input as %s, the row says %s" % (show(peer),
                                                                           show(wanted)))
    started = time.monotonic()
    outputs, failure = WRITERS[group](tools, path, work)
    took = time.monotonic() - started
    if expected == "refused":
        if failure is None or outputs:
            return "fail", lines + ["expected a refusal, got %s with %d output(s)" %
                                    (failure or "success", len(outputs))], took
        return status, lines, took
    if failure is not None:
        return "fail", lines + ["expected %s, the writer failed: %s" % (show(expected),
                                                                      failure)], took
    if not outputs:
        return "fail", lines + ["expected %s, the writer wrote no file" % show(expected)], took
    if entry["reader"] == "flat":
        got, faults = [], []
        for out in outputs:
            tags, more = flat_read(out, work)
            got = got + tags if got is not None and tags is not None else None
            faults += more
        if got != expected:
            faults.insert(0, "expected %s, the flattened output holds %s" % (show(expected),
                                                                            show(got)))
        return ("fail" if faults else status), lines + faults, took
    got_qpdf, got_mutool, faults = [], [], []
    for out in outputs:
        tags, objects, problem = qpdf_read(out)
        if tags is None:
            faults.append("%s: %s" % (os.path.basename(out), problem))
            got_qpdf = None
        elif got_qpdf is not None:
            got_qpdf += tags
            faults += parent_faults(objects)
        peer = mutool_read(out, script)
        got_mutool = got_mutool + peer if peer != "error" and got_mutool != "error" else "error"
        faults += ["%s: %s" % (os.path.basename(out), p) for p in qpdf_check(out)]
    if got_qpdf != expected:
        faults.insert(0, "expected %s, qpdf reads %s" % (show(expected), show(got_qpdf)))
    if got_mutool != expected:
        faults.insert(1 if got_qpdf != expected else 0,
                      "expected %s, mutool reads %s" % (show(expected), show(got_mutool)))
    if faults:
        return "fail", lines + faults, took
    return status, lines, took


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


def check_corpus_file(item, tools, folder, script):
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
        listed = mutool_read(path, script)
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
    parser.add_argument("--only", nargs="+")
    parser.add_argument("--keep")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    if args.rows:
        for entry in ROWS:
            expect = entry["expect"]
            only = " (%s only)" % ", ".join(entry["groups"]) if entry["groups"] else ""
            shown = expect if isinstance(expect, str) else show(expect)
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
    for program in (["qpdf", "--version"], ["mutool", "-v"]):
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


def show_peers(args):
    """Prints how qpdf and mutool read each row's input, beside what the row
    expects."""
    folder = args.keep or tempfile.mkdtemp(prefix="page-trees-")
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "pages.js")
    with open(script, "w") as f:
        f.write(MUTOOL_SCRIPT)

    def read(entry):
        path = os.path.join(folder, entry["name"] + ".pdf")
        with open(path, "wb") as f:
            f.write(write(entry["make"]()))
        tags, _, problem = qpdf_read(path)
        expected, _ = expected_list(entry, path)
        return tags, problem, mutool_read(path, script), expected

    table = [e for e in ROWS if not args.only or e["name"] in args.only]
    for entry, (tags, problem, peer, expected) in zip(table, in_parallel(read, table)):
        print("%s\n    qpdf %s\n    mutool %s\n    expected %s" % (
            entry["name"], show(tags) if tags is not None else problem, show(peer),
            show(expected)))
    if not args.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


def run_table(tools, folder, args):
    script = os.path.join(folder, "pages.js")
    with open(script, "w") as f:
        f.write(MUTOOL_SCRIPT)
    if args.group == "process":
        problem = prepare_process(tools, folder)
        if problem:
            print("process: " + problem)
            return 1
    table = [e for e in ROWS if (e["groups"] is None or args.group in e["groups"]) and
             (not args.only or e["name"] in args.only)]
    # The slowest rows first, so that they do not end the run alone.
    order = sorted(table, key=lambda e: not e["name"].startswith("chain-"))
    results = dict(zip([e["name"] for e in order],
                       in_parallel(lambda e: check_row(e, args.group, tools, folder, script),
                                   order)))
    counts = {"ok": 0, "fail": 0, "table": 0}
    for entry in table:
        status, lines, took = results[entry["name"]]
        counts[status] += 1
        if status != "ok" or args.verbose:
            print("%s %s (%.1f s)" % (status.upper(), entry["name"], took))
            for line in lines:
                print("    " + line)
    print("%s: %d rows, %d failed, %d whose peers read the input otherwise than the row says" %
          (args.group, len(table), counts["fail"], counts["table"]))
    return counts["fail"] + counts["table"]


def run_corpus(tools, folder, build, args):
    script = os.path.join(folder, "pages.js")
    with open(script, "w") as f:
        f.write(MUTOOL_SCRIPT)
    files = corpus_files(build)
    results = in_parallel(lambda item: check_corpus_file(item, tools, folder, script), files)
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
