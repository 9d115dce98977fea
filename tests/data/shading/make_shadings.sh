#!/bin/sh
# Makes the shading fixtures:
# - shadings.pdf (make_shadings.py): hand-made shadings of types 1 to 7,
#   one per page, each page painting only its shading;
# - gs_shadings.pdf, cairo_shadings.pdf, lo_gradients.pdf: gradients,
#   meshes and patterns as Ghostscript (ps2pdf of gs_shadings.ps), cairo
#   (cairo_shadings.py, through the system's libcairo) and LibreOffice
#   (lo_gradients.fodt) write them;
# - real_isolated.pdf (isolate_shadings.py): every shading the pages of the
#   three real files paint, alone on a page of its own;
# - shadings_bbox.txt and real_isolated_bbox.txt: per page, the x0 y0 x1 y1
#   in points of what Ghostscript paints. Ghostscript's bbox device reports
#   the whole clip for a page painted with a shading, so each page is
#   rendered at 144 dpi on white instead and the box of the pixels that are
#   not white is taken (the shadings here paint white nowhere but in
#   single points).
# The shading tests compare the bounds the library gives with these boxes.
set -e
cd "$(dirname "$0")"
python3 make_shadings.py shadings.pdf
ps2pdf -dCompressPages=false gs_shadings.ps gs_shadings.pdf
python3 cairo_shadings.py cairo_shadings.pdf
work=$(mktemp -d)
soffice --headless -env:UserInstallation=file://$work/profile --convert-to pdf \
    --outdir "$work" lo_gradients.fodt >/dev/null 2>&1
cp "$work/lo_gradients.pdf" lo_gradients.pdf
rm -rf "$work"
python3 isolate_shadings.py real_isolated.pdf gs_shadings.pdf cairo_shadings.pdf lo_gradients.pdf

painted() {
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r144 -dGraphicsAlphaBits=1 \
       -sOutputFile=page-%02d.ppm "$1"
    python3 - <<'PY'
import glob
for name in sorted(glob.glob('page-*.ppm')):
    data = open(name, 'rb').read()
    lines = data.split(b'\n')
    i = 1
    while lines[i].startswith(b'#'):
        i += 1
    w, h = map(int, lines[i].split())
    pixels = data[len(b'\n'.join(lines[:i + 2])) + 1:]
    xs, ys = [], []
    for y in range(h):
        row = pixels[3 * w * y:3 * w * (y + 1)]
        for x in range(w):
            if row[3 * x:3 * x + 3] != b'\xff\xff\xff':
                xs.append(x)
                ys.append(y)
    s = 72.0 / 144
    print('%g %g %g %g' % (min(xs) * s, (h - 1 - max(ys)) * s, (max(xs) + 1) * s, (h - min(ys)) * s))
PY
    rm -f page-*.ppm
}
painted shadings.pdf > shadings_bbox.txt
painted real_isolated.pdf > real_isolated_bbox.txt
