# Writes shadings.pdf: one page (300 x 300 points) per shading, each page
# painting only its shading with "sh". Types 1 to 7, among them axial and
# radial shadings with and without Extend, a free-form mesh with 24-bit
# coordinates and 12-bit components, a lattice mesh with 32-bit
# coordinates, and Coons and tensor-product meshes whose second patch shares
# an edge with the first. make_shadings.sh asks Ghostscript's bbox device
# for what each page paints.
import sys


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, n, v):
        for i in range(n - 1, -1, -1):
            self.bits.append((v >> i) & 1)

    def data(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int(''.join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


def raw(v, lo, hi, bits):
    return round((v - lo) / (hi - lo) * ((1 << bits) - 1))


def stream(entries, data):
    return b'<< ' + entries.encode() + b' /Length %d >>\nstream\n' % len(data) + data + b'\nendstream'


calc = b"{ add 4 div }"
shadings = []
# 1: function-based, the unit square placed at (50, 60), 100 x 80.
shadings.append(b'')
shadings[-1] = ('<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [100 0 0 80 50 60] '
                '/Function FN >>').encode()
lin = '<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 1] /C1 [1 1 0] >>'
shadings.append(('<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 200 0] /Function %s >>'
                 % lin).encode())
shadings.append(('<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 100 0 200] '
                 '/Extend [false true] /Function %s >>' % lin).encode())
shadings.append(('<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 150 150 50] '
                 '/Function %s >>' % lin).encode())
shadings.append(('<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 150 20 200 150 40] '
                 '/Extend [true false] /Function %s >>' % lin).encode())
shadings.append(('<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 150 10 150 150 60] '
                 '/Extend [false true] /Function %s >>' % lin).encode())

# 4: free-form triangles, 8-bit flags, 24-bit coordinates, 12-bit RGB.
b = Bits()
for flag, x, y, c in [(0, 40, 50, (255, 0, 0)), (0, 220, 70, (0, 255, 0)), (0, 120, 260, (0, 0, 255)),
                      (1, 60, 230, (255, 255, 0))]:
    b.put(8, flag)
    b.put(24, raw(x, 0, 300, 24))
    b.put(24, raw(y, 0, 300, 24))
    for v in c:
        b.put(12, v * 16)
shadings.append(stream('/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 24 '
                       '/BitsPerComponent 12 /BitsPerFlag 8 /Decode [0 300 0 300 0 1 0 1 0 1]',
                       b.data()))

# 5: lattice 3 x 2, 32-bit coordinates, 16-bit grey.
b = Bits()
for y in (30, 210):
    for x in (25, 125, 275):
        b.put(32, raw(x, 0, 300, 32))
        b.put(32, raw(y, 0, 300, 32))
        b.put(16, (x * 200) % 65536)
shadings.append(stream('/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 32 '
                       '/BitsPerComponent 16 /VerticesPerRow 3 /Decode [0 300 0 300 0 1]',
                       b.data()))


def edge(p, q):
    return [p, ((2 * p[0] + q[0]) / 3, (2 * p[1] + q[1]) / 3), ((p[0] + 2 * q[0]) / 3, (p[1] + 2 * q[1]) / 3)]


def boundary(c):
    # Straight edges through the corners c[0..3]: 12 points in stream order.
    pts = []
    for i in range(4):
        pts += edge(c[i], c[(i + 1) % 4])
    return pts


def patches(kind):
    b = Bits()
    first = [(40, 40), (40, 160), (150, 160), (150, 40)]
    pts = boundary(first)
    b.put(8, 0)
    use = pts + ([(70, 70), (70, 130), (120, 130), (120, 70)] if kind == 7 else [])
    for p in use:
        b.put(16, raw(p[0], 0, 300, 16))
        b.put(16, raw(p[1], 0, 300, 16))
    for c in [(65535, 0, 0), (0, 65535, 0), (0, 0, 65535), (65535, 65535, 0)]:
        for v in c:
            b.put(16, v)
    # Flag 2: shares the edge from corner 6 to corner 9 (x = 150).
    shared = [pts[6], pts[7], pts[8], pts[9]]
    second = [shared[3], (260, 40), (260, 170), shared[0]]
    rest = edge(shared[3], (260, 40))[1:] + [(260, 40)] + edge((260, 40), (260, 170))[1:] + \
        [(260, 170)] + edge((260, 170), shared[0])[1:]
    b.put(8, 2)
    use = rest + ([(180, 80), (180, 120), (230, 120), (230, 80)] if kind == 7 else [])
    for p in use:
        b.put(16, raw(p[0], 0, 300, 16))
        b.put(16, raw(p[1], 0, 300, 16))
    for c in [(0, 65535, 65535), (65535, 0, 65535)]:
        for v in c:
            b.put(16, v)
    return b.data()


for kind in (6, 7):
    shadings.append(stream('/ShadingType %d /ColorSpace /DeviceRGB /BitsPerCoordinate 16 '
                           '/BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 300 0 300 0 1 0 1 0 1]'
                           % kind, patches(kind)))

objs = [b'<< /Type /Catalog /Pages 2 0 R >>', None]
kids = []
content = b'/Sh0 sh'
fn_number = None
for s in shadings:
    page = len(objs) + 1
    kids.append(page)
    objs.append(b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents %d 0 R '
                b'/Resources << /Shading << /Sh0 %d 0 R >> >> >>' % (page + 1, page + 2))
    objs.append(stream('', content))
    objs.append(s)
fn_number = len(objs) + 1
objs.append(stream('/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]', calc))
objs = [o.replace(b'FN', b'%d 0 R' % fn_number) if o else o for o in objs]
objs[1] = ('<< /Type /Pages /Kids [%s] /Count %d >>'
           % (' '.join('%d 0 R' % k for k in kids), len(kids))).encode()

out = b'%PDF-1.7\n'
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
xref = len(out)
out += b'xref\n0 %d\n0000000000 65535 f\r\n' % (len(objs) + 1)
for o in offsets:
    out += b'%010d 00000 n\r\n' % o
out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
open(sys.argv[1], 'wb').write(out)
