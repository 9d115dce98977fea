# isolate_shadings.py OUT.pdf IN.pdf...
#
# Writes OUT.pdf with one page per shading that the pages of the input
# files paint directly (their Shading resources, and the shadings of their
# shading patterns): each page, as large as the page the shading came from,
# fills itself with a shading pattern holding only that shading (under the
# original pattern's Matrix, or the identity for a bare shading). The files
# are read and written through qpdf's JSON form.
import base64
import json
import subprocess
import sys


def load(path):
    out = subprocess.run(['qpdf', '--json-output=2', path, '-'], check=True,
                         capture_output=True).stdout
    return json.loads(out)['qpdf'][1]


def isolate(objects, prefix, pages_out, new_objects):
    def value(v):
        if isinstance(v, str) and v.endswith(' R'):
            o = objects['obj:' + v]
            return o['value'] if 'value' in o else o['stream']['dict']
        return v

    def rename(v):
        # References into this file get the file's own numbers.
        if isinstance(v, str) and v.endswith(' R'):
            return '%s%s' % (prefix, v)
        if isinstance(v, list):
            return [rename(x) for x in v]
        if isinstance(v, dict):
            return {k: rename(x) for k, x in v.items()}
        return v

    seen = set()
    root = value(objects['trailer']['value']['/Root'])
    kids = value(value(root['/Pages'])['/Kids'])
    for kid in kids:
        page = value(kid)
        box = value(page.get('/MediaBox', [0, 0, 612, 792]))
        res = value(page.get('/Resources', {}))
        found = []
        for name, sh in sorted(value(res.get('/Shading', {})).items()):
            found.append((sh, [1, 0, 0, 1, 0, 0]))
        for name, pat in sorted(value(res.get('/Pattern', {})).items()):
            p = value(pat)
            if p.get('/PatternType') == 2:
                found.append((p['/Shading'], value(p.get('/Matrix', [1, 0, 0, 1, 0, 0]))))
        for sh, matrix in found:
            key = json.dumps([rename(sh), matrix])
            if key not in seen:
                seen.add(key)
                pages_out.append((rename(sh), matrix, box))
    for key, o in objects.items():
        if key.startswith('obj:'):
            new_objects['obj:' + prefix + key[4:]] = rename(o)


def main():
    out = sys.argv[1]
    all_objects, isolated = {}, []
    for i, path in enumerate(sys.argv[2:]):
        isolate(load(path), 'F%d ' % i, isolated, all_objects)
    # Renumber: "F0 12 0 R" -> a fresh object number.
    numbers = {}

    def num(ref):
        if ref not in numbers:
            numbers[ref] = len(numbers) + 10
        return '%d 0 R' % numbers[ref]

    def fix(v):
        if isinstance(v, str) and v.startswith('F') and v.endswith(' R'):
            return num(v)
        if isinstance(v, list):
            return [fix(x) for x in v]
        if isinstance(v, dict):
            return {k: fix(x) for k, x in v.items()}
        return v

    objs = {}
    for key, o in all_objects.items():
        objs['obj:' + num(key[4:])] = fix(o)
    kids = []
    next_number = [len(numbers) + 10 + 1000]

    def new(o):
        n = next_number[0]
        next_number[0] += 1
        objs['obj:%d 0 R' % n] = o
        return '%d 0 R' % n

    for sh, matrix, box in isolated:
        pattern = new({'value': {'/PatternType': 2, '/Shading': fix(sh), '/Matrix': matrix}})
        content = '/Pattern cs /P0 scn %g %g %g %g re f' % (box[0], box[1], box[2] - box[0],
                                                           box[3] - box[1])
        stream = new({'stream': {'dict': {}, 'data': base64.b64encode(content.encode()).decode()}})
        kids.append(new({'value': {'/Type': '/Page', '/Parent': '2 0 R', '/MediaBox': box,
                                   '/Contents': stream,
                                   '/Resources': {'/Pattern': {'/P0': pattern}}}}))
    objs['obj:1 0 R'] = {'value': {'/Type': '/Catalog', '/Pages': '2 0 R'}}
    objs['obj:2 0 R'] = {'value': {'/Type': '/Pages', '/Kids': kids, '/Count': len(kids)}}
    objs['trailer'] = {'value': {'/Root': '1 0 R', '/Size': next_number[0]}}
    doc = {'qpdf': [{'jsonversion': 2, 'pdfversion': '1.7', 'pushedinheritedpageresources': False,
                     'calledgetallpages': False, 'maxobjectid': next_number[0]}, objs]}
    with open(out + '.json', 'w') as f:
        json.dump(doc, f)
    subprocess.run(['qpdf', '--json-input', '--object-streams=disable', out + '.json', out],
                   check=True)
    import os
    os.remove(out + '.json')


main()
