#!/bin/sh
# Makes shadings.pdf and shadings_gs.txt: Ghostscript renders the page at 72
# dpi in grey, and the middle row of each strip (shading n in strip n from
# the bottom) is written as one line of 256 pixel values. The function tests
# compare the library's evaluation of each shading's function with them.
set -e
cd "$(dirname "$0")"
python3 make_shadings.py shadings.pdf
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -dGraphicsAlphaBits=1 \
   -sOutputFile=shadings.pgm shadings.pdf
python3 - <<'PY'
data = open('shadings.pgm', 'rb').read()
lines = data.split(b'\n')
i = 1
while lines[i].startswith(b'#'):
    i += 1
w, h = map(int, lines[i].split())
start = len(b'\n'.join(lines[:i + 2])) + 1
pixels = data[start:]
with open('shadings_gs.txt', 'w') as out:
    for strip in range(h // 8):
        y = h - 1 - (8 * strip + 4)
        out.write(' '.join(str(v) for v in pixels[y * w:(y + 1) * w]) + '\n')
PY
rm -f shadings.pgm
