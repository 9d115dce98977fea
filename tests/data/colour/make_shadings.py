# Writes shadings.pdf: one page with four axial shadings in DeviceGray, one
# per function type (sampled, exponential, stitching, calculator), each
# painted across the page (256 points wide) in a strip 8 points high.
import sys
funcs = {
 'sampled': ('<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [5] /BitsPerSample 8 /Length 5 >>\nstream\n' + bytes([0,200,40,255,128]).decode('latin1') + '\nendstream'),
 'exponential': '<< /FunctionType 2 /Domain [0 1] /N 2.2 /C0 [0.1] /C1 [0.9] >>',
 'stitching': '<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 3 /C0 [1] /C1 [0.2] >>] /Bounds [0.4] /Encode [0 1 0 1] >>',
 'calculator': None,
}
prog = b'{ dup 0.5 lt { 2 mul dup mul } { 360 mul sin 0.5 mul 0.5 add } ifelse }'
funcs['calculator'] = '<< /FunctionType 4 /Domain [0 1] /Range [0 1] /Length %d >>\nstream\n%s\nendstream' % (len(prog), prog.decode())
names = list(funcs)
objs = []
objs.append('<< /Type /Catalog /Pages 2 0 R >>')
objs.append('<< /Type /Pages /Kids [3 0 R] /Count 1 >>')
sh = ' '.join('/Sh%d %d 0 R' % (i, 6 + 2*i) for i in range(len(names)))
objs.append('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 256 %d] /Contents 4 0 R /Resources << /Shading << %s >> /ExtGState << /GS0 5 0 R >> >> >>' % (8*len(names), sh))
content = '/GS0 gs\n' + ''.join('q 0 %d 256 8 re W n /Sh%d sh Q\n' % (8*i, i) for i in range(len(names)))
objs.append('<< /Length %d >>\nstream\n%s\nendstream' % (len(content), content))
objs.append('<< /Type /ExtGState /SM 0.001 >>')
for i, n in enumerate(names):
    objs.append('<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 256 0] /Function %d 0 R >>' % (7 + 2*i))
    objs.append(funcs[n])
out = '%PDF-1.4\n'
offs = []
for i, o in enumerate(objs):
    offs.append(len(out.encode('latin1')))
    out += '%d 0 obj\n%s\nendobj\n' % (i + 1, o)
x = len(out.encode('latin1'))
out += 'xref\n0 %d\n0000000000 65535 f\r\n' % (len(objs) + 1)
for o in offs:
    out += '%010d 00000 n\r\n' % o
out += 'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, x)
open(sys.argv[1], 'wb').write(out.encode('latin1'))
