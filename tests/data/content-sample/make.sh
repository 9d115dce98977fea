#!/bin/sh
# Makes the real-producer content samples of the content render test from a
# small PostScript source: Ghostscript's output (a Type 3 font, a tiling
# pattern, a form XObject from execform, small images that it writes inline,
# marked content from pdfmark) and cairo's rewrite of it (pdftocairo).
# Needs gs and pdftocairo.
#
#   ghostscript.pdf  Ghostscript's own output
#   cairo.pdf        the same pages written by cairo
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/source.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 1
% A Type 3 font of two glyphs.
8 dict begin
/FontType 3 def
/FontMatrix [0.001 0 0 0.001 0 0] def
/FontBBox [0 0 1000 1000] def
/Encoding 256 array def
0 1 255 { Encoding exch /.notdef put } for
Encoding 97 /a put Encoding 98 /b put
/CharProcs 3 dict def
CharProcs begin
/.notdef { } def
/a { 0 0 moveto 800 0 lineto 400 800 lineto closepath fill } def
/b { 100 100 600 600 rectfill } def
end
/BuildGlyph { 1000 0 0 0 1000 1000 setcachedevice exch /CharProcs get exch get exec } def
/BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } def
currentdict end
/Tri exch definefont pop

[/Artifact /BMC pdfmark
<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20
   /PaintProc { pop 1 0 0 setrgbcolor 0 0 10 10 rectfill 0 0 1 setrgbcolor 10 10 10 10 rectfill }
>> matrix makepattern /Checks exch def

/Box << /FormType 1 /BBox [0 0 60 60] /Matrix [1 0 0 1 0 0]
        /PaintProc { pop 0 0.6 0 setrgbcolor 0 0 60 60 rectfill
                     0 setgray 2 setlinewidth 5 5 moveto 55 55 lineto stroke } >> def

/Tri findfont 36 scalefont setfont
72 700 moveto (abab) show
/Helvetica findfont 14 scalefont setfont
72 660 moveto (Text beside the Type 3 glyphs) show
Checks setpattern 72 480 160 160 rectfill
gsave 300 500 translate Box execform grestore
gsave 300 600 translate Box execform grestore
gsave 72 300 translate 40 40 scale
2 2 8 [2 0 0 -2 0 2] {<ff0000 00ff00 0000ff ffff00>} false 3 colorimage
grestore
gsave 150 300 translate 40 40 scale
4 2 1 [4 0 0 -2 0 2] {<a050>} image
grestore
[/EMC pdfmark
showpage
PS

gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompressPages=false \
    -sOutputFile=ghostscript.pdf "$work/source.ps"
pdftocairo -pdf ghostscript.pdf cairo.pdf
