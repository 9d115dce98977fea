#!/usr/bin/env python3
"""Writes the fixtures of the fix keys into OUTDIR (made when missing):
every module tests/data/fixing/*_fixtures.py present is imported (one per
family of fixes, so a family joins by adding its module) and its
write(outdir) called; write answers the names of the files it wrote.
OUTDIR/manifest.json then lists each file with the module that wrote it.

  make_fixtures.py OUTDIR

Fails, naming the module, when a module has no write or writes a name
another module wrote. Standard library only."""
import glob
import importlib.util
import json
import os
import sys

sys.dont_write_bytecode = True  # no cache files beside the committed scripts
HERE = os.path.dirname(os.path.abspath(__file__))


def modules():
    for path in sorted(glob.glob(os.path.join(HERE, "*_fixtures.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        if name == "make_fixtures":
            continue
        spec = importlib.util.spec_from_file_location("fixing_" + name, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        yield name, module


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_fixtures.py OUTDIR\n")
        return 2
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    files = {}
    for name, module in modules():
        if not hasattr(module, "write"):
            sys.stderr.write("make_fixtures.py: %s has no write(outdir)\n" % name)
            return 1
        for written in module.write(outdir):
            if written in files:
                sys.stderr.write("make_fixtures.py: %s writes %s, which %s wrote\n"
                                 % (name, written, files[written]))
                return 1
            if not os.path.isfile(os.path.join(outdir, written)):
                sys.stderr.write("make_fixtures.py: %s did not write %s\n" % (name, written))
                return 1
            files[written] = name
    manifest = {"files": [{"name": f, "module": files[f]} for f in sorted(files)]}
    with open(os.path.join(outdir, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
