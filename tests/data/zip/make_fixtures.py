#!/usr/bin/env python3
"""Writes plugin.zip, the archive of the zip reader test that comes from a
zip writer other than the test's own: a top folder "sample/" with a deflated
manifest, a stored binary file inside a folder entry and a deflated text in
another folder; and small.zip, a short archive of the same kinds of entries.
Both also seed the zip reader's fuzzer (fuzz/corpus/zip_reader_fuzz).
Run from this folder: python3 make_fixtures.py"""
import zipfile

with zipfile.ZipFile("plugin.zip", "w") as z:
    z.comment = b"sample plug-in"
    z.writestr(zipfile.ZipInfo("sample/"), b"")
    z.writestr("sample/manifest.json", b'{"name": "sample", "version": 3}\n',
               compress_type=zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo("sample/bin/"), b"")
    z.writestr("sample/bin/tool.dat", bytes(i % 251 for i in range(5000)),
               compress_type=zipfile.ZIP_STORED)
    z.writestr("sample/Resources/readme.txt", b"Read me. " * 40,
               compress_type=zipfile.ZIP_DEFLATED)

with zipfile.ZipFile("small.zip", "w") as z:
    z.writestr(zipfile.ZipInfo("top/"), b"")
    z.writestr("top/a.txt", b"alpha " * 8, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("top/sub/b.bin", bytes(range(64)), compress_type=zipfile.ZIP_STORED)
