#!/bin/sh
# Makes shadings.pdf and shadings_bbox.txt: one line per page with the
# x0 y0 x1 y1, in points, of what Ghostscript paints on it. Ghostscript's
# bbox device reports the whole clip for a page painted with "sh", so the
# page is rendered at 144 dpi on white instead (no shading here paints
# white) and the box of the pixels that are not white is taken. The shading
# tests compare the bounds the library gives with them.
set -e
cd "$(dirname "$0")"
python3 make_shadings.py shadings.pdf
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r144 -dGraphicsAlphaBits=1 \
   -sOutputFile=page-%02d.ppm shadings.pdf
python3 - <<'PY' > shadings_bbox.txt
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
