#!/usr/bin/env python3
"""Makes the decode fixtures of the stream filter tests with encoders that
share no code with the library: python's zlib and base64 modules, and small
encoders written here from the published definitions of the PNG and TIFF
predictors, LZW and RunLength coding.

Run from any directory; the files are written next to this script. The output
is deterministic."""

import base64
import os
import random
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def content_text(rng, size):
    """Content-stream-like text: paths, colours, text objects."""
    out = []
    n = 0
    while n < size:
        k = rng.randrange(6)
        if k == 0:
            s = "q %.3f 0 0 %.3f %.2f %.2f cm\n" % (rng.random(), rng.random(),
                                                    rng.uniform(0, 600), rng.uniform(0, 800))
        elif k == 1:
            s = "%.2f %.2f m %.2f %.2f l %.2f %.2f l h f\n" % tuple(rng.uniform(0, 600) for _ in range(6))
        elif k == 2:
            s = "%.3f %.3f %.3f %.3f k\n" % tuple(rng.random() for _ in range(4))
        elif k == 3:
            s = "BT /F%d %d Tf %.1f %.1f Td (Sample text %d) Tj ET\n" % (
                rng.randrange(1, 4), rng.randrange(6, 24), rng.uniform(0, 500),
                rng.uniform(0, 700), rng.randrange(1000))
        elif k == 4:
            s = "Q\n"
        else:
            s = "/GS%d gs /Im%d Do\n" % (rng.randrange(3), rng.randrange(9))
        out.append(s)
        n += len(s)
    return "".join(out).encode("ascii")


def image(rng, width, height, channels, bits):
    """A smooth image with noise, packed rows of `bits` bits per sample."""
    rows = []
    maxv = (1 << bits) - 1
    for y in range(height):
        samples = []
        for x in range(width):
            for c in range(channels):
                v = (x * 7 + y * 5 + c * 40) * maxv // (width * 7 + height * 5 + 120)
                v = max(0, min(maxv, v + rng.randrange(-2, 3)))
                samples.append(v)
        rows.append(pack(samples, bits))
    return rows


def pack(samples, bits):
    if bits == 8:
        return bytes(samples)
    if bits == 16:
        return b"".join(v.to_bytes(2, "big") for v in samples)
    acc, nbits, out = 0, 0, bytearray()
    for v in samples:
        acc = (acc << bits) | v
        nbits += bits
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def unpack(row, bits, count):
    if bits == 8:
        return list(row[:count])
    if bits == 16:
        return [int.from_bytes(row[2 * i:2 * i + 2], "big") for i in range(count)]
    vals = []
    for i in range(count):
        bit = i * bits
        vals.append((row[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1))
    return vals


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_filter(rows, bpp):
    """PNG filtering, row filter types cycling through 0 to 4."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for y, row in enumerate(rows):
        t = y % 5
        out.append(t)
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][t]
            out.append((x - pred) & 0xFF)
        prev = row
    return bytes(out)


def tiff_filter(rows, colors, bits, width):
    """TIFF predictor 2: horizontal differencing of samples."""
    out = bytearray()
    mask = (1 << bits) - 1
    for row in rows:
        s = unpack(row, bits, width * colors)
        d = s[:colors] + [(s[i] - s[i - colors]) & mask for i in range(colors, len(s))]
        packed = pack(d, bits)
        out += packed + row[len(packed):]
    return bytes(out)


class BitWriter:
    def __init__(self):
        self.acc, self.n, self.out = 0, 0, bytearray()

    def write(self, code, width):
        self.acc = (self.acc << width) | code
        self.n += width
        while self.n >= 8:
            self.n -= 8
            self.out.append((self.acc >> self.n) & 0xFF)
        self.acc &= (1 << self.n) - 1

    def data(self):
        if self.n:
            self.out.append((self.acc << (8 - self.n)) & 0xFF)
        return bytes(self.out)


def lzw_encode(data, early=1):
    """LZW as PDF defines it. The width is that of the decoder's next table
    size: after j codes of a table the decoder has defined j - 1 entries, so
    its next free code is 257 + j."""
    bw = BitWriter()

    def width(emitted):
        if emitted == 0:
            return 9
        return min(12, max(9, (257 + emitted + early).bit_length()))

    table = {bytes([i]): i for i in range(256)}
    next_code, emitted = 258, 0
    bw.write(256, 9)
    w = b""
    for ch in data:
        wc = w + bytes([ch])
        if wc in table:
            w = wc
            continue
        bw.write(table[w], width(emitted))
        emitted += 1
        table[wc] = next_code
        next_code += 1
        w = bytes([ch])
        if next_code == 4096:
            # Table full: start over (this encoder clears at once).
            bw.write(256, width(emitted))
            table = {bytes([i]): i for i in range(256)}
            next_code, emitted = 258, 0
    if w:
        bw.write(table[w], width(emitted))
        emitted += 1
    bw.write(257, width(emitted))
    return bw.data()


def runlength_encode(data):
    """Greedy RunLength: runs of 3 or more equal bytes, literals otherwise."""
    out = bytearray()
    i = 0
    lit = bytearray()

    def flush():
        nonlocal lit
        while lit:
            chunk = lit[:128]
            out.append(len(chunk) - 1)
            out.extend(chunk)
            lit = lit[128:]

    while i < len(data):
        j = i
        while j < len(data) and data[j] == data[i] and j - i < 128:
            j += 1
        if j - i >= 3:
            flush()
            out.append(257 - (j - i))
            out.append(data[i])
            i = j
        else:
            lit.append(data[i])
            i += 1
    flush()
    out.append(128)
    return bytes(out)


def main():
    rng = random.Random(20240611)

    text = content_text(rng, 40000)
    write("text.txt", text)
    write("text.zlib", zlib.compress(text, 6))
    write("text.lzw", lzw_encode(text, 1))
    write("text_ec0.lzw", lzw_encode(text, 0))

    # RGB 8 bits, 37 columns: PNG rows of every filter type, and TIFF.
    rgb = image(rng, 37, 24, 3, 8)
    write("rgb8_c37.raw", b"".join(rgb))
    write("rgb8_c37_png.zlib", zlib.compress(png_filter(rgb, 3), 9))
    write("rgb8_c37_png.lzw", lzw_encode(png_filter(rgb, 3), 1))
    write("rgb8_c37_tiff.zlib", zlib.compress(tiff_filter(rgb, 3, 8, 37), 9))

    # Gray 16 bits, 11 columns, TIFF; and PNG with 2 bytes per pixel.
    g16 = image(rng, 11, 9, 1, 16)
    write("gray16_c11.raw", b"".join(g16))
    write("gray16_c11_tiff.zlib", zlib.compress(tiff_filter(g16, 1, 16, 11), 9))
    write("gray16_c11_png.zlib", zlib.compress(png_filter(g16, 2), 9))

    # Gray 4 bits, 13 columns (rows of 7 bytes, the last half padding), TIFF.
    g4 = image(rng, 13, 10, 1, 4)
    write("gray4_c13.raw", b"".join(g4))
    write("gray4_c13_tiff.zlib", zlib.compress(tiff_filter(g4, 1, 4, 13), 9))

    # Bytes with runs and noise for the ASCII and RunLength fixtures.
    blob = bytearray()
    while len(blob) < 3000:
        if rng.random() < 0.3:
            blob += bytes([rng.randrange(256)]) * rng.randrange(2, 300)
        else:
            blob += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
    blob += bytes(8)  # zero groups for "z"
    blob = bytes(blob)
    write("blob.bin", blob)
    write("blob.rl", runlength_encode(blob))
    a85 = base64.a85encode(blob, wrapcol=75) + b"~>"
    write("blob.a85", a85)
    hexed = blob.hex()
    write("blob.ahx", ("\n".join(hexed[i:i + 64] for i in range(0, len(hexed), 64)) + ">").encode())


if __name__ == "__main__":
    main()
