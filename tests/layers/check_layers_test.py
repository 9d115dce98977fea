#!/usr/bin/env python3
"""Runs tools/layers/check_layers.py on small made-up repositories: a clean one
that must pass, and the same one with one kind of wrong include each, which the
check must report at exactly the lines given.
Usage: check_layers_test.py CHECK_LAYERS_PY"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# The clean repository: every include runs downward. The build folder lies
# inside it (as build/ does), with the database's headers reached through a
# folder that holds only a link named tsdb.
CLEAN = {
    "libs/utils/string/Text.h": "#pragma once\n#include <vector>\n",
    "libs/utils/string/Text.cpp": '#include "utils/string/Text.h"\n#include "Text.h"\n',
    "libs/Folmarin/source/Base/Base.h": '#include "utils/string/Text.h"\n',
    "libs/Folmarin/source/Base/Base.cpp": '#include "Base/Base.h"\n#include <zlib.h>\n',
    "preflightEngine/TessarinPDF/Source/Analyse/Page.cpp": '#include "Base/Base.h"\n',
    "preflightEngine/TessarinPDF/Source/Fixing/Fix.h": '#include "Analyse/Page.h"\n',
    "preflightEngine/TessarinPDF/Source/Analyse/Page.h": "#pragma once\n",
    "tsdb/source/DB.h": '#include "utils/string/Text.h"\n',
    "tsdb/source/DB.cpp": '#include "tsdb/source/DB.h"\n',
    "tsdb/source/sync/Sync.h": "#pragma once\n",
    "tsdb/source/sync/Sync.cpp": '#include "tsdb/source/DB.h"\n#include "Sync.h"\n',
    "source/app/App.h": '#include "tsdb/source/DB.h"\n',
    # A name found beside the including file wins over the include folders.
    "source/app/widgets/Shell.h": "#pragma once\n",
    "source/app/App.cpp": ('#include "app/App.h"\n#include "widgets/Shell.h"\n'
                           '#include <QtCore/QString>\n#include "NotInTheTree.h"\n'),
    "source/widgets/Shell.h": '#include "app/App.h"\n',
    "source/widgets/W.cpp": '#include "widgets/Shell.h"\n#include "app/App.h"\n',
    "source/syncWindow/Sync.cpp": '#include "widgets/Shell.h"\n',
    "source/documentWindow/Doc.cpp": '#include "syncWindow/Sync.h"\n',
    "source/syncWindow/Sync.h": "#pragma once\n",
    "source/desktop/Shell.h": '#include "widgets/Shell.h"\n',
    "source/desktop/Main.cpp": '#include "desktop/Shell.h"\n#include "documentWindow/Doc.h"\n',
    "source/documentWindow/Doc.h": "#pragma once\n",
    # Above every layer: may include anything.
    "tests/app/AppTest.cpp": '#include "desktop/Shell.h"\n',
    "tests/support/Helper.h": "#pragma once\n",
    "resources/strings.txt": "text\n",
}

LIBS = ["libs"]
FOLMARIN = ["libs", "libs/Folmarin/source"]
ENGINE = FOLMARIN + ["preflightEngine/TessarinPDF/Source"]
DATABASE = ["libs", "build/tsdb/include"]
SOURCE = ["source", "libs", "build/tsdb/include"]

# (compiled file, include folders) of the clean repository.
COMMANDS = [
    ("libs/utils/string/Text.cpp", LIBS),
    ("libs/Folmarin/source/Base/Base.cpp", FOLMARIN),
    ("preflightEngine/TessarinPDF/Source/Analyse/Page.cpp", ENGINE),
    ("tsdb/source/DB.cpp", DATABASE),
    ("tsdb/source/sync/Sync.cpp", DATABASE),
    ("source/app/App.cpp", SOURCE),
    ("source/widgets/W.cpp", SOURCE),
    ("source/syncWindow/Sync.cpp", SOURCE),
    ("source/documentWindow/Doc.cpp", SOURCE),
    ("source/desktop/Main.cpp", SOURCE),
    ("tests/app/AppTest.cpp", SOURCE + ["tests"]),
]

UNITY = "build/source/plugins/CMakeFiles/tsplugins.dir/Unity/unity_0_cxx.cxx"

# name: (files added or replaced, commands added or replaced, faults as
# "path:line" or "folder: ..." beginnings, in the check's order)
CASES = {
    "angled name of a higher folder": (
        {"source/widgets/W.cpp": '#include "app/App.h"\n#include <desktop/Shell.h>\n'},
        [], ["source/widgets/W.cpp:2"]),
    "relative path up and into a higher folder, in a header": (
        {"source/widgets/Panel.h": '#pragma once\n#include "../desktop/Shell.h"\n'},
        [], ["source/widgets/Panel.h:2"]),
    "path from the repository root": (
        {"source/app/App.cpp": '#include "source/desktop/Shell.h"\n'},
        [("source/app/App.cpp", SOURCE + ["."])], ["source/app/App.cpp:1"]),
    "library .hpp reaching up to source/": (
        {"libs/utils/string/Text.hpp": '#include "../../../source/desktop/Shell.h"\n'},
        [], ["libs/utils/string/Text.hpp:1"]),
    "library .inl including from the root": (
        {"libs/Folmarin/source/Base/Base.inl": '\n#  include "source/app/App.h"\n'},
        [("libs/Folmarin/source/Base/Base.cpp", FOLMARIN + ["."])],
        ["libs/Folmarin/source/Base/Base.inl:2"]),
    "header of a layer no command compiles": (
        {"libs/datastruct/Ticket.inl": "#include <desktop/Shell.h>\n"}, [],
        ["libs/datastruct/Ticket.inl:1"]),
    "bare name found in another folder's include folder": (
        {"source/app/App.cpp": '#include "Shell.h"\n'},
        [("source/app/App.cpp", SOURCE + ["source/desktop"])], ["source/app/App.cpp:1"]),
    "file compiled only in a unity batch": (
        {"source/plugins/Plugin.cpp": "#include <Shell.h>\n",
         UNITY: '/* generated */\n#include "{root}/source/plugins/Plugin.cpp"\n'},
        [(UNITY, SOURCE + ["source/desktop"])], ["source/plugins/Plugin.cpp:1"]),
    "generated header of a higher folder": (
        {"build/source/desktop/tsdesktop_autogen/include/ui_Main.h": "#pragma once\n",
         "source/widgets/W.cpp": '#include "ui_Main.h"\n'},
        [("source/widgets/W.cpp", SOURCE + ["build/source/desktop/tsdesktop_autogen/include"])],
        ["source/widgets/W.cpp:1"]),
    "library including the tests' support": (
        {"libs/utils/string/Text.cpp": '#include "Text.h"\n#include "support/Helper.h"\n'},
        [("libs/utils/string/Text.cpp", LIBS + ["tests"])], ["libs/utils/string/Text.cpp:2"]),
    "database including its synchronisation": (
        {"tsdb/source/DB.cpp": '#include "tsdb/source/sync/Sync.h"\n'}, [],
        ["tsdb/source/DB.cpp:1"]),
    "engine including the database beside it": (
        {"preflightEngine/TessarinPDF/Source/Analyse/Page.cpp": '#include "tsdb/source/DB.h"\n'},
        [("preflightEngine/TessarinPDF/Source/Analyse/Page.cpp", ENGINE + ["build/tsdb/include"])],
        ["preflightEngine/TessarinPDF/Source/Analyse/Page.cpp:1"]),
    "analysis including the fixer": (
        {"preflightEngine/TessarinPDF/Source/Analyse/Page.h": '#include "Fixing/Fix.h"\n'}, [],
        ["preflightEngine/TessarinPDF/Source/Analyse/Page.h:1"]),
    "window including a later window": (
        {"source/syncWindow/Sync.h": '#include "documentWindow/Doc.h"\n'}, [],
        ["source/syncWindow/Sync.h:1"]),
    "folders with code but no layer": (
        {"source/newFolder/New.cpp": "int x;\n", "extras/Tool.c": "int y;\n"}, [],
        ["extras: folder holds code", "source/newFolder: folder holds code"]),
}


def make_repository(root, files, commands):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(text.replace("{root}", root))
    build = os.path.join(root, "build")
    os.makedirs(os.path.join(build, "tsdb", "include"), exist_ok=True)
    link = os.path.join(build, "tsdb", "include", "tsdb")
    if not os.path.islink(link):
        os.symlink(os.path.join(root, "tsdb"), link)
    with open(os.path.join(build, "CMakeCache.txt"), "w", encoding="utf-8"):
        pass
    entries = [{"directory": build,
                "command": "/usr/bin/c++ " + " ".join(f"-I{os.path.join(root, d)}" for d in dirs)
                           + f" -isystem /usr/include/qt5 -o x.o -c {os.path.join(root, name)}",
                "file": os.path.join(root, name)}
               for name, dirs in commands]
    with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as stream:
        json.dump(entries, stream)
    return build


def run_check(root, build):
    done = subprocess.run([sys.executable, CHECK, root, build], capture_output=True, text=True,
                          timeout=60, check=False)
    return done.returncode, [line for line in done.stderr.splitlines() if line]


def merged(changes):
    files, commands, _ = changes
    all_files = dict(CLEAN)
    all_files.update(files)
    replaced = dict(commands)
    all_commands = [(name, replaced.pop(name, dirs)) for name, dirs in COMMANDS]
    all_commands.extend(replaced.items())
    return all_files, all_commands


class CheckLayersTest(unittest.TestCase):
    def test_clean_repository_passes(self):
        with tempfile.TemporaryDirectory() as root:
            build = make_repository(root, CLEAN, COMMANDS)
            self.assertEqual(run_check(root, build), (0, []))

    def test_each_wrong_include_is_reported_at_its_line(self):
        for name, changes in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                build = make_repository(root, *merged(changes))
                code, lines = run_check(root, build)
                self.assertEqual(code, 1, lines)
                self.assertEqual(len(lines), len(changes[2]), lines)
                for line, expected in zip(lines, changes[2]):
                    self.assertTrue(line.startswith(expected + (":" if ":" not in expected
                                                                else "")), (line, expected))

    def test_missing_compile_commands_fail(self):
        with tempfile.TemporaryDirectory() as root:
            build = make_repository(root, CLEAN, COMMANDS)
            os.remove(os.path.join(build, "compile_commands.json"))
            code, lines = run_check(root, build)
            self.assertEqual(code, 2)
            self.assertIn("compile_commands.json", "\n".join(lines))


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
