#!/bin/sh
# Makes the cross-reference fixtures: a small classic file written by hand,
# and the same document rewritten by qpdf with a compressed cross-reference
# stream (PNG predictor) and object streams.
set -e
cd "$(dirname "$0")"
python3 - <<'PY'
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: b"<< /Length 8 >>\nstream\nBT ET q \nendstream"}
out = b"%PDF-1.4\n"
off = {}
for n, body in objs.items():
    off[n] = len(out)
    out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
x = len(out)
out += b"xref\n0 5\n0000000000 65535 f\r\n"
out += b"".join(b"%010d 00000 n\r\n" % off[n] for n in range(1, 5))
out += b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x
open("xref_classic.pdf", "wb").write(out)
PY
qpdf --object-streams=generate xref_classic.pdf xref_objstm.pdf
