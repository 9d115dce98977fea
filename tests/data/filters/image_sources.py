"""Source images of the filter fixtures (see make_image_fixtures.sh)."""
import random
import struct
import sys

out = sys.argv[1]
rng = random.Random(20240611)


def pbm(name, width, rows):
    """rows: lists of (colour, run) pairs covering the width; 1 is black."""
    data = bytearray()
    for runs in rows:
        bits = []
        for colour, run in runs:
            bits += [colour] * run
        assert len(bits) == width, (name, len(bits))
        bits += [0] * (-width % 8)
        for i in range(0, len(bits), 8):
            byte = 0
            for b in bits[i:i + 8]:
                byte = byte << 1 | b
            data.append(byte)
    with open(f"{out}/{name}.pbm", "wb") as f:
        f.write(b"P4\n%d %d\n" % (width, len(rows)) + bytes(data))


def runs_from(lengths, width, first=0):
    runs, colour, left = [], first, width
    for n in lengths:
        n = min(n, left)
        if n > 0:
            runs.append((colour, n))
        left -= n
        colour ^= 1
        if left == 0:
            break
    if left:
        runs.append((colour, left))
    return runs


def random_row(width, low, high, first=None):
    first = rng.randint(0, 1) if first is None else first
    lengths = [rng.randint(low, high) for _ in range(width)]
    return runs_from(lengths, width, first)


def shifted(row, width):
    """The row with every change moved by -3..3 pixels (vertical modes)."""
    edges, pos = [], 0
    for _, n in row[:-1]:
        pos += n
        edges.append(pos)
    moved, last = [], 0
    for e in edges:
        e = min(max(e + rng.randint(-3, 3), last + 1), width - 1)
        if e > last:
            moved.append(e)
            last = e
    lengths, prev = [], 0
    for e in moved:
        lengths.append(e - prev)
        prev = e
    return runs_from(lengths, width, row[0][0])


W = 1728
rows = [[(0, W)], [(1, W)], [(1, 100), (0, W - 100)], [(0, W - 1), (1, 1)],
        runs_from([63, 64, 65, 127, 128, 129, 1, 2, 3, 640, 2], W)]
for low, high in ((1, 4), (1, 12), (20, 90), (60, 300), (200, 1200)):
    rows.append(random_row(W, low, high))
base = random_row(W, 5, 60)
for _ in range(8):
    rows.append(base)
    base = shifted(base, W)
rows.append(runs_from([1] * W, W, 1))
rows.append(random_row(W, 1, 3, first=1))
pbm("fax_a", W, rows)

W = 2600
rows = [runs_from([1792, 808], W), runs_from([2560, 40], W), runs_from([0, 2000, 600], W),
        runs_from([10, 2561, 29], W), runs_from([0, 2600], W), random_row(W, 1, 2600),
        runs_from([1856, 64, 1, 1984], W, 1), runs_from([2600], W)]
pbm("fax_b", W, rows)


def pnm(name, magic, width, height, maxval, samples):
    wide = maxval > 255
    body = b"".join(struct.pack(">H", s) for s in samples) if wide else bytes(samples)
    with open(f"{out}/{name}", "wb") as f:
        f.write(b"%s\n%d %d\n%d\n" % (magic, width, height, maxval) + body)


pnm("rgb_3x2.ppm", b"P6", 3, 2, 255,
    [255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 0, 0, 0])
pnm("gray_16x16.pgm", b"P5", 16, 16, 255, [(x * 16 + y * 3) % 256 for y in range(16) for x in range(16)])
photo = []
for y in range(40):
    for x in range(48):
        photo += [(x * 5 + rng.randint(0, 9)) % 256, (y * 6) % 256, ((x + y) * 3) % 256]
pnm("photo_48x40.ppm", b"P6", 48, 40, 255, photo)
pnm("gray_64x64.pgm", b"P5", 64, 64, 255, [rng.randint(0, 255) for _ in range(64 * 64)])

pnm("gray_4x3.pgm", b"P5", 4, 3, 255, [0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 255])
pnm("rgb16_2x2.ppm", b"P6", 2, 2, 65535,
    [0, 1, 65535, 4660, 22136, 43981, 256, 512, 768, 65280, 255, 32768])
# planar raw samples: component after component
with open(f"{out}/cmyk_3x2.raw", "wb") as f:
    f.write(bytes([(c * 60 + i * 7) % 256 for c in range(4) for i in range(6)]))
with open(f"{out}/sub_4x4.raw", "wb") as f:
    f.write(bytes([i * 10 for i in range(16)] + [50, 60, 70, 80] + [200, 190, 180, 170]))
with open(f"{out}/prec12_4x3.raw", "wb") as f:
    f.write(b"".join(struct.pack(">H", (i * 300) % 4096) for i in range(12)))
