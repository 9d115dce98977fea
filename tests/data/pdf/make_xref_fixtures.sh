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

# xref_hybrid_update.pdf: a classic file whose table lists object 6 as free
# (generation 1), then an incremental update in hybrid form: its classic
# table lists 6 as free again, for readers without cross-reference streams,
# and its XRefStm stream puts 6 (the page's font) into object stream 7.
python3 - <<'PY'
import zlib
out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
off = {}
def obj(n, body):
    off[n] = len(out)
    out.extend(b"%d 0 obj\n%s\nendobj\n" % (n, body))
content = b"BT ET"
obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
obj(4, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
first = len(out)
out += b"xref\n0 7\n0000000005 65535 f \n"
out += b"".join(b"%010d 00000 n \n" % off[n] for n in range(1, 5))
out += b"0000000006 00001 f \n0000000000 00001 f \n"
out += b"trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % first

obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
       b" /Resources << /Font << /F1 6 0 R >> >> >>")
head = b"6 0 "
packed = zlib.compress(head + b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
obj(7, b"<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream"
       % (len(head), len(packed), packed))
entry = bytes([2]) + (7).to_bytes(4, "big") + bytes([0])
obj(8, b"<< /Type /XRef /Size 9 /W [1 4 1] /Index [6 1] /Length %d >>\nstream\n%s\nendstream"
       % (len(entry), entry))
update = len(out)
out += b"xref\n0 1\n0000000005 65535 f \n3 1\n%010d 00000 n \n" % off[3]
out += b"6 3\n0000000000 00001 f \n%010d 00000 n \n%010d 00000 n \n" % (off[7], off[8])
out += (b"trailer\n<< /Size 9 /Root 1 0 R /Prev %d /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n"
        % (first, off[8], update))
open("xref_hybrid_update.pdf", "wb").write(out)
PY
qpdf --check xref_hybrid_update.pdf >/dev/null
