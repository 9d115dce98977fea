#!/usr/bin/env bash
# Writes the sample advertisement of the command-line road, made from
# PostScript by Ghostscript's pdfwrite; every picture is drawn by the
# PostScript itself, so no image file is needed.
#
# The sample: one page, trim 210 x 148 mm with 3 mm bleed on every side
# (TrimBox and BleedBox set by pdfmark), holding
#   - CMYK text in an embedded URW font (C059 Bold and Nimbus Sans),
#   - a DeviceRGB photo at 300 ppi (fixable: converted to CMYK),
#   - a logo in the spot colour "Kestrel Blue" (fixable: spot to process),
#   - a DeviceGray image at 180 ppi (below the magazine's 225: a warning no fix mends).
#
# Variants (one flag, or none for the sample itself):
#   --faulty      the photo at 60 ppi               sample-ad-faulty.pdf
#   --size        trim 5 mm short in depth          sample-ad-size.pdf
#   --multipage   two pages                         sample-ad-multipage.pdf
#   --encrypted   AES-256, user password "sample"   sample-ad-encrypted.pdf
#   --damaged     cut short, no xref left      sample-ad-damaged.pdf
#   --eps         the page as EPS (eps2write)       sample-ad.eps
#   --all         every file above
#   --pages N     N pages (1 to 9999)             sample-ad-Np.pdf
#
#   make-sample-ad.sh [FLAG] OUTDIR
set -euo pipefail

usage() {
  echo "usage: make-sample-ad.sh [--faulty|--size|--multipage|--encrypted|--damaged|--eps|--all|--pages N] OUTDIR" >&2
  exit 2
}

variant=plain
pages=1
case "${1:-}" in
  --pages)
    variant=pages
    pages=${2:-}
    [[ "$pages" =~ ^[1-9][0-9]{0,3}$ ]] || usage
    shift 2
    ;;
  --faulty | --size | --multipage | --encrypted | --damaged | --eps | --all)
    variant=${1#--}
    shift
    ;;
  -*) usage ;;
esac
[ $# -eq 1 ] || usage
out=$1

for tool in gs qpdf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make-sample-ad.sh: $tool is not installed (scripts/setup installs it)" >&2
    exit 3
  fi
done
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/sample-ad.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The PostScript of the ad: photo resolution (ppi), depth of the trim (mm)
# and number of pages.
write_ps() {
  local photoPpi=$1 trimDepth=$2 pages=$3
  cat <<EOF
%!PS-Adobe-3.0
%%Title: Sample advertisement
%%EndComments
/mm { 72 mul 25.4 div } def
/bleed 3 mm def
/trimW 210 mm def
/trimD $trimDepth mm def
/photoPpi $photoPpi def
/pages $pages def
EOF
  cat <<'EOF'
/mediaW trimW bleed 2 mul add def
/mediaD trimD bleed 2 mul add def
<< /PageSize [mediaW mediaD] >> setpagedevice

% Pixels of a picture of the given size (mm) at the given resolution.
/pixels { 25.4 div mul round cvi } def

% A photo-like DeviceRGB picture: w x h pixels, drawn into a box of
% boxW x boxH points at the current origin. Sky above a horizon, a sun and
% hills, with a ripple so that no two rows are alike.
/rgbPhoto {
  /ph exch def /pw exch def
  /row pw 3 mul string def
  gsave
  boxW boxH scale
  pw ph 8 [pw 0 0 ph neg 0 ph]
  /y 0 def
  {
    /fy y ph div def
    0 1 pw 1 sub {
      /x exch def
      /fx x pw div def
      /dx fx 0.7 sub def /dy fy 0.3 sub def
      dx dx mul dy dy mul add 0.01 lt {
        255 230 90
      } {
        fx 360 mul 3 mul sin 0.06 mul 0.55 add fy lt {
          40 fy 140 mul add cvi  120 fx 90 mul add cvi  50
        } {
          90 fy 120 mul add cvi  150 fy 80 mul add cvi  235
        } ifelse
      } ifelse
      /b exch def /g exch def /r exch def
      row x 3 mul r 255 min put
      row x 3 mul 1 add g 255 min put
      row x 3 mul 2 add b 255 min put
    } for
    /y y 1 add def
    row
  } false 3 colorimage
  grestore
} def

% A DeviceGray picture of w x h pixels: soft diagonal bands.
/grayImage {
  /gh exch def /gw exch def
  /grow gw string def
  gsave
  boxW boxH scale
  gw gh 8 [gw 0 0 gh neg 0 gh]
  /gy 0 def
  {
    0 1 gw 1 sub {
      /gx exch def
      grow gx gx gy add 4 mul 360 mod sin 90 mul 128 add cvi put
    } for
    /gy gy 1 add def
    grow
  } image
  grestore
} def

% The logo: a disc and a bar in the spot colour, its alternate CMYK
% 100/58/0/6.
/logo {
  [/Separation (Kestrel Blue) /DeviceCMYK
    { dup 0.58 mul 0 2 index 0.06 mul }] setcolorspace
  1 setcolor
  newpath 0 0 12 mm 0 360 arc fill
  0.6 setcolor
  16 mm -4 mm 40 mm 8 mm rectfill
} def

/drawPage {
  /pageNumber exch def
  [/TrimBox [bleed bleed trimW bleed add trimD bleed add]
   /BleedBox [0 0 mediaW mediaD] /PAGE pdfmark
  % background, running into the bleed
  0.02 0.02 0.08 0 setcmykcolor
  0 0 mediaW mediaD rectfill
  % photo: 70 x 50 mm
  gsave
  bleed 12 mm add bleed 12 mm add translate
  /boxW 70 mm def /boxH 50 mm def
  70 photoPpi pixels 50 photoPpi pixels rgbPhoto
  grestore
  % grey image: 40 x 30 mm at 180 ppi
  gsave
  bleed 150 mm add bleed 12 mm add translate
  /boxW 40 mm def /boxH 30 mm def
  40 180 pixels 30 180 pixels grayImage
  grestore
  % logo
  gsave
  bleed 105 mm add bleed 60 mm add translate
  logo
  grestore
  % text in CMYK
  0 0.85 0.9 0 setcmykcolor
  /C059-Bold findfont 28 scalefont setfont
  bleed 12 mm add trimD bleed add 25 mm sub moveto
  (Spring sale) show
  0 0 0 1 setcmykcolor
  /NimbusSans-Regular findfont 11 scalefont setfont
  bleed 12 mm add trimD bleed add 35 mm sub moveto
  (Every coat half price until the end of the month.) show
  pages 1 gt {
    bleed 150 mm add trimD bleed add 35 mm sub moveto
    (Page ) show pageNumber 4 string cvs show
  } if
  showpage
} def

1 1 pages { drawPage } for
%%EOF
EOF
}

pdf() { # ps name
  gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dEmbedAllFonts=true \
    -dAutoRotatePages=/None -dDownsampleColorImages=false -dDownsampleGrayImages=false \
    -sOutputFile="$2" "$1"
}

make_one() {
  local v=$1
  case "$v" in
    plain)
      write_ps 300 148 1 >"$work/ad.ps"
      pdf "$work/ad.ps" "$out/sample-ad.pdf"
      ;;
    faulty)
      write_ps 60 148 1 >"$work/faulty.ps"
      pdf "$work/faulty.ps" "$out/sample-ad-faulty.pdf"
      ;;
    size)
      write_ps 300 143 1 >"$work/size.ps"
      pdf "$work/size.ps" "$out/sample-ad-size.pdf"
      ;;
    multipage)
      write_ps 300 148 2 >"$work/multi.ps"
      pdf "$work/multi.ps" "$out/sample-ad-multipage.pdf"
      ;;
    encrypted)
      write_ps 300 148 1 >"$work/enc.ps"
      pdf "$work/enc.ps" "$work/enc.pdf"
      qpdf --encrypt sample owner 256 -- "$work/enc.pdf" "$out/sample-ad-encrypted.pdf"
      ;;
    damaged)
      # The first 60 % of the file (cut inside the photo's stream), and
      # no cross-reference table at all.
      write_ps 300 148 1 >"$work/dam.ps"
      pdf "$work/dam.ps" "$work/dam.pdf"
      local size
      size=$(stat -c %s "$work/dam.pdf")
      head -c $((size * 6 / 10)) "$work/dam.pdf" >"$out/sample-ad-damaged.pdf"
      ;;
    pages)
      write_ps 300 148 "$pages" >"$work/pages.ps"
      pdf "$work/pages.ps" "$out/sample-ad-${pages}p.pdf"
      ;;
    eps)
      write_ps 300 148 1 >"$work/eps.ps"
      gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=eps2write -sOutputFile="$out/sample-ad.eps" \
        "$work/eps.ps"
      ;;
  esac
}

if [ "$variant" = all ]; then
  for v in plain faulty size multipage encrypted damaged eps; do
    make_one "$v"
  done
else
  make_one "$variant"
fi
