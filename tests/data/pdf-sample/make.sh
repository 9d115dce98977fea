#!/bin/sh
# Makes the sample PDF files of the corpus sample test from a tiny PostScript
# source: three pages with text in a standard font (not embedded, to stay
# small), CMYK and RGB vector shapes and a small image. Needs gs, qpdf and
# python3. Every run makes new files (dates, file identifiers, AES vectors);
# the test relies only on what is listed here.
#
#   ghostscript.pdf       Ghostscript's own output (classic cross-reference)
#   classic.pdf           rewritten by qpdf, classic cross-reference table
#   objstm.pdf            object streams and a cross-reference stream
#   linearized.pdf        linearized, with object streams
#   hybrid.pdf            one page written here: a classic table whose
#                         trailer points (XRefStm) at a cross-reference stream
#                         that alone lists an object kept in an object stream
#   rc4.pdf               RC4 128 bit, empty user password
#   aes-objstm.pdf        AES 128 bit, empty user password, object streams
#   truncated.pdf         classic.pdf cut at 60 %: no cross-reference data
#   truncated-objstm.pdf  objstm.pdf cut before its cross-reference stream
#   flipped.pdf           classic.pdf with 12 bytes flipped (fixed seed)
#
# The intact files have 3 pages, hybrid.pdf has 1.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/source.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 3
/Helvetica findfont 18 scalefont setfont
1 1 3 {
    /n exch def
    72 720 moveto (Sample page ) show n 3 string cvs show
    0.2 n mul 0 0.5 0 setcmykcolor
    72 500 200 100 rectfill
    0 0 1 setrgbcolor 4 setlinewidth
    72 400 moveto 300 450 lineto 400 380 lineto closepath stroke
    gsave 300 600 translate 48 48 scale
    4 4 8 [4 0 0 -4 0 4] {<00ff40c0ff00c040 80206010a0f01030>} false 3 colorimage
    grestore
    showpage
} for
PS

gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dEmbedAllFonts=false \
    -sOutputFile=ghostscript.pdf "$work/source.ps"
qpdf --object-streams=disable ghostscript.pdf classic.pdf
qpdf --object-streams=generate ghostscript.pdf objstm.pdf
qpdf --linearize --object-streams=generate ghostscript.pdf linearized.pdf
qpdf --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- classic.pdf rc4.pdf
qpdf --encrypt "" owner 128 --use-aes=y -- --object-streams=generate classic.pdf aes-objstm.pdf

python3 - <<'PY'
import random
import zlib

# hybrid.pdf: objects 1-5 in the classic table; the font (6) lives in object
# stream 5 and only the cross-reference stream (7) lists it.
content = b"BT /F1 24 Tf 40 100 Td (Hybrid) Tj ET"
font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
objstm_head = b"6 0 "
objstm_data = zlib.compress(objstm_head + font)
bodies = {
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
       b" /Resources << /Font << /F1 6 0 R >> >> >>",
    4: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    5: b"<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream"
       % (len(objstm_head), len(objstm_data), objstm_data),
}
out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for number in sorted(bodies):
    offsets[number] = len(out)
    out += b"%d 0 obj\n%s\nendobj\n" % (number, bodies[number])
offsets[7] = len(out)
# W [1 2 1]: type, field 2 (offset or object stream), field 3 (generation or index).
entries = bytes([2, 0, 5, 0]) + bytes([1]) + offsets[7].to_bytes(2, "big") + bytes([0])
out += (b"7 0 obj\n<< /Type /XRef /Size 8 /W [1 2 1] /Index [6 2] /Length %d >>\nstream\n"
        % len(entries)) + entries + b"\nendstream\nendobj\n"
xref = len(out)
out += b"xref\n0 6\n0000000000 65535 f \n"
for number in range(1, 6):
    out += b"%010d 00000 n \n" % offsets[number]
out += b"trailer\n<< /Size 8 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (offsets[7], xref)
open("hybrid.pdf", "wb").write(out)

# Damaged copies.
classic = open("classic.pdf", "rb").read()
open("truncated.pdf", "wb").write(classic[: len(classic) * 60 // 100])
objstm = open("objstm.pdf", "rb").read()
open("truncated-objstm.pdf", "wb").write(objstm[: objstm.rfind(b"/Type /XRef")])
rng = random.Random(7)
flipped = bytearray(classic)
for _ in range(12):
    flipped[rng.randrange(len(flipped))] ^= 1 << rng.randrange(8)
open("flipped.pdf", "wb").write(flipped)
PY

# The intact files must be sound for qpdf too.
for f in ghostscript classic objstm linearized hybrid rc4 aes-objstm; do
    qpdf --check $f.pdf >/dev/null
done
