#!/bin/sh
# Makes ghostscript_images.pdf, written by Ghostscript from PostScript: one
# page with two small images that it writes inline (Flate with a PNG
# predictor, abbreviated keys) and two large ones that it writes as
# JPEG-encoded image XObjects (DCTDecode), each once in RGB and in CMYK.
# Run: sh make_dct_images.sh
set -e
cd "$(dirname "$0")"
ps=$(mktemp)
cat > "$ps" <<'PS'
%!PS
<< /PageSize [200 100] >> setpagedevice
% An image of W x H in the space CS with N components, its samples a ramp.
/img { % x y w h cs n
  /n exch def /cs exch def /h exch def /w exch def
  gsave translate 40 40 scale cs setcolorspace
  /data w h mul n mul string def
  0 1 data length 1 sub { data exch dup 7 mul 255 mod put } for
  << /ImageType 1 /Width w /Height h /BitsPerComponent 8
     /Decode [ n { 0 1 } repeat ] /ImageMatrix [w 0 0 h neg 0 h] /DataSource data >> image
  grestore } def
10 10 16 8 /DeviceRGB 3 img
55 10 8 8 /DeviceCMYK 4 img
100 10 64 32 /DeviceRGB 3 img
145 10 32 32 /DeviceCMYK 4 img
showpage
PS
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 \
   -dColorConversionStrategy=/LeaveColorUnchanged -dDownsampleColorImages=false \
   -dAutoFilterColorImages=false -dColorImageFilter=/DCTEncode -dEncodeColorImages=true \
   -sOutputFile=ghostscript_images.pdf "$ps"
rm -f "$ps"
