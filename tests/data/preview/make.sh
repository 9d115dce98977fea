#!/bin/sh
# Writes the preview fixtures into the folder given:
#   patches.pdf  one A5-landscape page: a C20 M40 Y60 K10 patch, the spot
#                colour "Gold" at 50 %, yellow overprinting cyan, a 320 % patch
#   patches.eps  the same marks as a plain EPS (no binary header)
#   dos.eps      patches.eps with a TIFF preview (DOS EPS, by epstool)
#   preview.ppm  dos.eps's TIFF section decoded by ImageMagick
#   preview.size its width and height as tiffinfo reads them
#   truncated.eps dos.eps cut inside its TIFF section; empty.eps zero bytes
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
cd "$out"

cat > marks.ps <<'PS'
% C20 M40 Y60 K10
0.2 0.4 0.6 0.1 setcmykcolor 40 200 120 120 rectfill
% the spot colour Gold at 50 %
[/Separation /Gold /DeviceCMYK {dup 0 mul exch dup 0.25 mul exch dup 0.9 mul exch 0 mul}] setcolorspace
0.5 setcolor 220 200 120 120 rectfill
% yellow overprinting cyan
1 0 0 0 setcmykcolor 400 200 120 120 rectfill
true setoverprint 0 0 1 0 setcmykcolor 440 240 120 120 rectfill false setoverprint
% 320 %
0.8 0.8 0.8 0.8 setcmykcolor 40 40 120 120 rectfill
PS

# The PDF is written directly, so that its overprint (with overprint mode 1:
# the zero cyan of the yellow leaves the cyan below) is what the test expects.
PDFBUILD_DIR=$here/../preflight python3 - <<'PY'
import os, sys
sys.path.insert(0, os.environ["PDFBUILD_DIR"])
import pdfbuild
doc = pdfbuild.Doc()
content = """0.2 0.4 0.6 0.1 k 40 200 120 120 re f
/Gold cs 0.5 scn 220 200 120 120 re f
1 0 0 0 k 400 200 120 120 re f
q /OP gs 0 0 1 0 k 440 240 120 120 re f Q
0.8 0.8 0.8 0.8 k 40 40 120 120 re f
"""
resources = ("/ColorSpace << /Gold [/Separation /Gold /DeviceCMYK << /FunctionType 2 "
             "/Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.25 0.9 0] /N 1 >>] >> "
             "/ExtGState << /OP << /Type /ExtGState /OP true /op true /OPM 1 >> >>")
doc.page(content, resources, media=(0, 0, 595, 420))
doc.write("patches.pdf")
PY

{
  echo '%!PS-Adobe-3.0 EPSF-3.0'
  echo '%%BoundingBox: 0 0 595 420'
  echo '%%EndComments'
  cat marks.ps
  echo 'showpage'
  echo '%%EOF'
} > patches.eps
epstool --quiet --add-tiff-preview --device tiff24nc --dpi 36 patches.eps dos.eps

# The TIFF section by the header's offset and length (little-endian at 20, 24).
python3 - <<'PY'
import struct
data = open("dos.eps", "rb").read()
offset, length = struct.unpack_from("<II", data, 20)
open("preview.tif", "wb").write(data[offset:offset + length])
open("truncated.eps", "wb").write(data[:offset + length // 2])
PY
tiffinfo preview.tif | sed -n 's/.*Image Width: \([0-9]*\) Image Length: \([0-9]*\).*/\1 \2/p' > preview.size
convert preview.tif preview.ppm
: > empty.eps
rm -f marks.ps
