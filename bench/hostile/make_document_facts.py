#!/usr/bin/env python3
# n: 2000
# what: N annotations, N outline items and N signature fields that share one N-long action chain and one N-widget Kids array
"""The document-level scans on a file whose interactive parts share their
pieces: every outline item and every widget starts the same Next chain of
N actions (none a script), and every signature field lists the same
indirect Kids array of N widgets. A scan that follows shared pieces once
per user does N * N steps."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hostile_pdf  # noqa: E402


def main():
    n, out = hostile_pdf.arguments(sys.argv[0])
    # 1 catalog, 2 page tree, 3 page, 4 content, 5 outline root, 6 the
    # shared Kids array; then the actions, outline items, fields, widgets
    # and annotations.
    actions = 7
    items = actions + n
    fields = items + n
    widgets = fields + n
    annots = widgets + n
    objects = {
        1: "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /AcroForm << /Fields [%s] >> >>"
        % " ".join("%d 0 R" % (fields + i) for i in range(n)),
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Annots [%s] >>" % " ".join("%d 0 R" % (annots + i) for i in range(n)),
        4: hostile_pdf.stream(b"0 0 10 10 re f", compress=True),
        5: "<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>"
        % (items, items + n - 1, n),
        6: "[%s]" % " ".join("%d 0 R" % (widgets + i) for i in range(n)),
    }
    for i in range(n):
        following = " /Next %d 0 R" % (actions + i + 1) if i + 1 < n else ""
        objects[actions + i] = "<< /S /Named /N /NextPage%s >>" % following
        sibling = " /Next %d 0 R" % (items + i + 1) if i + 1 < n else ""
        objects[items + i] = "<< /Title (%d) /Parent 5 0 R /A %d 0 R%s >>" % (i, actions, sibling)
        objects[fields + i] = "<< /FT /Sig /T (s%d) /Kids 6 0 R >>" % i
        objects[widgets + i] = "<< /Subtype /Widget /Rect [0 0 0 0] /A %d 0 R >>" % actions
        objects[annots + i] = (
            "<< /Type /Annot /Subtype /Link /Rect [%d 10 %d 20] /A %d 0 R >>"
            % (i % 600, i % 600 + 5, actions)
        )
    hostile_pdf.write_pdf(out, objects)


if __name__ == "__main__":
    main()
