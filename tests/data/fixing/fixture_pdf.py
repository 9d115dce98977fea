"""Raw PDF syntax for the fixture modules of this folder (standard library
only): a file from its numbered objects, a stream object, the write(outdir)
of a module from its table of file names and makers, and the loading of a
fixture script of another test folder."""
import importlib.util
import os


def pdf(objects):
    """A PDF file from object bodies (bytes, or text taken as Latin-1)
    numbered from 1; 1 is the catalog."""
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        if isinstance(body, str):
            body = body.encode("latin-1")
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def stream(dictionary, data):
    """A stream object: the dictionary's entries (bytes) and its data."""
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def write_all(outdir, fixtures):
    """Writes each file of the {name: maker} table into outdir; the names."""
    os.makedirs(outdir, exist_ok=True)
    for name, make in fixtures.items():
        with open(os.path.join(outdir, name), "wb") as out:
            out.write(make())
    return sorted(fixtures)


def load_script(path, name):
    """The module of a python script given by its path (a fixture script of
    another test folder, which is no package)."""
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
