#!/usr/bin/env bash
# Writes the preflight fixtures into OUTDIR (made when missing), with their
# manifest fixtures.json:
#   - raw PDF from make_fixtures.py wherever pdfwrite would rewrite the
#     construct under test (colour spaces, fonts, images, document keys);
#   - pdfwrite from PostScript for the URW subset fonts;
#   - qpdf for AES-256 encryption and for the object-stream copy;
#   - cjpeg and opj_compress for the DCT and JPX pictures.
# Fails with a line naming the tool when one is missing.
#
#   make.sh OUTDIR
#   make.sh --manifest   rewrites the committed manifest beside this script
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" = "--manifest" ]; then
  exec python3 "$here/make_fixtures.py" --manifest "$here/fixtures.json"
fi
if [ $# -ne 1 ]; then
  echo "usage: make.sh OUTDIR | make.sh --manifest" >&2
  exit 2
fi

for tool in python3 gs qpdf cjpeg opj_compress; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make.sh: $tool is not installed (scripts/setup installs it)" >&2
    exit 3
  fi
done
for file in /usr/share/color/icc/ghostscript/default_cmyk.icc \
            /usr/share/color/icc/ghostscript/ps_cmyk.icc \
            /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
            /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf; do
  if [ ! -f "$file" ]; then
    echo "make.sh: $file is missing (scripts/setup installs it)" >&2
    exit 3
  fi
done

out="$1"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The DCT and JPX pictures: one 64 x 64 RGB ramp.
python3 - "$work/picture.ppm" <<'EOF'
import sys
w = h = 64
data = bytes(v for y in range(h) for x in range(w) for v in (x * 4, y * 4, (x + y) * 2))
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h) + data)
EOF
cjpeg -quality 85 -outfile "$work/picture.jpg" "$work/picture.ppm"
opj_compress -i "$work/picture.ppm" -o "$work/picture.jp2" >/dev/null

python3 "$here/make_fixtures.py" "$out" "$work"

# URW fonts through pdfwrite, which embeds them as subsets.
cat >"$work/urw.ps" <<'EOF'
%!PS
/NimbusSans-Regular findfont 24 scalefont setfont
72 760 moveto (NimbusSans-Regular, a subset) show
/NimbusRoman-Bold findfont 24 scalefont setfont
72 720 moveto (NimbusRoman-Bold, a subset) show
showpage
EOF
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
  -o "$out/fonts-urw.pdf" "$work/urw.ps"

# Copies by qpdf: objects in object streams; AES-256 with and without a user
# password.
qpdf --object-streams=generate --stream-data=preserve "$out/doc-features.pdf" "$out/doc-objstm.pdf"
qpdf --encrypt "" owner 256 -- "$out/colours-richblack.pdf" "$out/doc-encrypted-open.pdf"
qpdf --encrypt user owner 256 -- "$out/colours-richblack.pdf" "$out/doc-encrypted-locked.pdf"
