#!/bin/sh
# Writes the fixtures of the opening tests into OUTDIR (made when missing):
# one-page PDFs made by Ghostscript's pdfwrite with the page boxes set by
# pdfmark, checked with qpdf. pdfinfo -box is the tests' oracle of the
# boxes, so the numbers here are only what each case needs.
#
#   trim-bleed.pdf        TrimBox and a BleedBox 7.5 pt wider left and
#                         right, 14 pt higher top and bottom
#   no-trim.pdf           a MediaBox only (419.53 x 595.28), no TrimBox, no
#                         BleedBox
#   asymmetric-bleed.pdf  TrimBox and a BleedBox with 10 pt left but 6 pt
#                         right
#   trim-only.pdf         TrimBox without a BleedBox
#   decimal-bleed.pdf     a symmetric bleed of 10.1 pt around a box whose
#                         edges are written with decimals
#   history.pdf           trim-bleed.pdf's boxes and the program's metadata
#                         with a stored ticket (operator "kim", destination
#                         "D-HISTORY", 200 x 300 pt)
#   plain.eps             an EPS file
#
#   make_fixtures.sh OUTDIR
set -eu

if [ $# -ne 1 ]; then
  echo "usage: make_fixtures.sh OUTDIR" >&2
  exit 2
fi
for tool in gs qpdf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make_fixtures.sh: $tool is not installed (scripts/setup installs it)" >&2
    exit 3
  fi
done

out="$1"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# page NAME WIDTH HEIGHT PDFMARKS: one page of the given size with a line on
# it and the pdfmarks before showpage.
page() {
  cat >"$work/$1.ps" <<PS
<< /PageSize [$2 $3] >> setpagedevice
$4
0 0 moveto 100 100 lineto stroke showpage
PS
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$work/$1.pdf" "$work/$1.ps"
  # qpdf refuses a damaged file; the fixture is its rewrite.
  qpdf "$work/$1.pdf" "$out/$1.pdf"
}

page trim-bleed 612 792 \
  '[ /TrimBox [36 36 576 756] /BleedBox [28.5 22 583.5 770] /PAGE pdfmark'
page no-trim 419.53 595.28 ''
page asymmetric-bleed 400 500 \
  '[ /TrimBox [30 40 330 440] /BleedBox [20 32 336 448] /PAGE pdfmark'
page trim-only 612 792 '[ /TrimBox [36 36 576 756] /PAGE pdfmark'
page decimal-bleed 400 500 \
  '[ /TrimBox [30.2 40.3 330.3 440.7] /BleedBox [20.1 30.2 340.4 450.8] /PAGE pdfmark'
page history 612 792 \
  '[ /XML (<rdf:Description rdf:about="" xmlns:corvalen="http://www.tessarin.app/xmlns/"><corvalen:metadata rdf:parseType="Resource"><corvalen:TSVersion>3.1</corvalen:TSVersion><corvalen:ticket rdf:parseType="Resource"><corvalen:operator>kim</corvalen:operator><corvalen:destinations><rdf:Bag><rdf:li rdf:parseType="Resource"><corvalen:identifier>D-HISTORY</corvalen:identifier><corvalen:width>200</corvalen:width><corvalen:depth>300</corvalen:depth></rdf:li></rdf:Bag></corvalen:destinations></corvalen:ticket></corvalen:metadata></rdf:Description>) /Ext_Metadata pdfmark
[ /TrimBox [36 36 576 756] /BleedBox [28.5 22 583.5 770] /PAGE pdfmark'

cat >"$out/plain.eps" <<'EPS'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 100 100
0 0 moveto 100 100 lineto stroke
%%EOF
EPS
