#!/usr/bin/env python3
"""Checks that the layers of the repository include one another only downward.

Every code file under libs/, tsdb/, preflightEngine/ and source/ stands in a
layer (LAYERS below). For each #include of such a file the check finds the
file the compiler would read, as the compiler looks for it: a "quoted" name
first in the including file's own folder, then (quoted or <angled>) in the
include folders of the compile command, in their order. The include folders
of a compiled file come from the build's compile_commands.json (the files of a
unity batch take their batch's command); a header, or a file no command
compiles, takes those of the files compiled in its own folder, else in the
nearest folder above it, else anywhere in its layer (else in any layer:
the widest view its includers could have). A file may include files
of its own layer and of the layers below it; an include that reaches a higher
layer, or a file of the repository outside the layered folders (tests,
benchmarks, tools...), is a fault. Generated files in the build folder stand
in the layer of the folder they are generated for. Names that resolve outside
the repository and the build folder (the system's headers) are not checked.

The folders tests/, bench/, fuzz/ and tools/ stand above every layer: they may
include anything and are not read. A folder that holds code and has no place
here is a fault too.

A line per fault goes to stderr and the exit code is 1 (2 when the build's
compile commands cannot be read).
Usage: check_layers.py REPOSITORY BUILD_FOLDER"""
import json
import os
import re
import shlex
import sys

# Bottom to top. Each layer is a list of columns that do not include one
# another; a column is a tuple of folders, each over the ones before it.
ENGINE = "preflightEngine/TessarinPDF/Source"
LAYERS = [
    # the libraries
    [("libs/utils", "libs/datastruct", "libs/Folmarin", "libs/APDFLAPI")],
    # the engine (its libraries, the engine frame over them) and the database
    [(f"{ENGINE}/Core", f"{ENGINE}/Outlining", f"{ENGINE}/Analyse", f"{ENGINE}/PageExtractor",
      f"{ENGINE}/Fixing", ENGINE),
     ("tsdb/source", "tsdb/source/sync")],
    [("source/ticketHandling",), ("source/normaliser",)],
    [("source/liveSync",), ("source/engineBridge",)],
    [("source/app",)],
    [("source/plugins",), ("source/jobListClient",), ("source/launcher",)],
    [("source/widgets",)],
    # the windows, each over the ones before it
    [tuple("source/" + name for name in (
        "syncWindow", "updater", "softproofing", "ticketEditor", "pdfInspector", "setupWizard",
        "preferences", "jobListWindow", "documentWindow"))],
    [("source/desktop",)],
    [("source/program",)],
]
# The folders that hold the layers.
LAYERED = ("libs", "tsdb", "preflightEngine", "source")
# Above every layer: they may include anything and are not checked.
ABOVE = ("tests", "bench", "fuzz", "tools")

CODE = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tcc", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include(?:_next)?\s*([<"])([^>"]+)[>"]')

RANKS = {}
for _level, _columns in enumerate(LAYERS):
    for _column, _folders in enumerate(_columns):
        for _step, _folder in enumerate(_folders):
            RANKS[_folder] = (_level, _column, _step)


def unit_of(relative):
    """The layer folder that holds a repository-relative path, or None."""
    parts = relative.split("/")
    for end in range(len(parts), 0, -1):
        folder = "/".join(parts[:end])
        if folder in RANKS:
            return folder
    return None


def may_include(own, other):
    if own == other:
        return True
    level, column, step = RANKS[own]
    other_level, other_column, other_step = RANKS[other]
    return other_level < level or (other_level == level and other_column == column
                                   and other_step < step)


def is_inside(path, folder):
    return path == folder or path.startswith(folder + os.sep)


class SearchPath:
    """The include folders of one compile command, in the compiler's order."""

    def __init__(self, quote, angle):
        self.quote = tuple(quote)
        self.angle = tuple(angle)


def read_compile_commands(build):
    """Maps each compiled file (real path) to the search paths it is compiled with."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as stream:
        entries = json.load(stream)
    paths = {}
    by_file = {}
    for entry in entries:
        directory = entry.get("directory", build)
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        folders = {"-iquote": [], "-I": [], "-isystem": [], "-idirafter": []}
        index = 1
        while index < len(args):
            arg = args[index]
            for flag in folders:
                if arg == flag and index + 1 < len(args):
                    index += 1
                    folders[flag].append(os.path.join(directory, args[index]))
                    break
                if arg.startswith(flag) and len(arg) > len(flag):
                    folders[flag].append(os.path.join(directory, arg[len(flag):]))
                    break
            index += 1
        angle = folders["-I"] + folders["-isystem"] + folders["-idirafter"]
        key = (tuple(folders["-iquote"]), tuple(angle))
        search = paths.setdefault(key, SearchPath(folders["-iquote"] + angle, angle))
        source = os.path.realpath(os.path.join(directory, entry["file"]))
        files = [source]
        if is_inside(source, build):
            # A unity batch (or any generated file) names the sources it
            # compiles by their full paths.
            try:
                with open(source, encoding="utf-8", errors="replace") as stream:
                    for line in stream:
                        match = INCLUDE.match(line)
                        if match and match.group(1) == '"' and os.path.isabs(match.group(2)):
                            files.append(os.path.realpath(match.group(2)))
            except OSError:
                pass
        for name in files:
            searches = by_file.setdefault(name, [])
            if search not in searches:
                searches.append(search)
    return by_file


class Checker:
    def __init__(self, root, build):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build)
        self.by_file = read_compile_commands(self.build)
        self.by_folder = {}
        for name, searches in self.by_file.items():
            entry = self.by_folder.setdefault(os.path.dirname(name), [])
            entry.extend(s for s in searches if s not in entry)
        self.found = {}
        self.resolved = {}
        self.faults = []

    def relative(self, path):
        return os.path.relpath(path, self.root).replace(os.sep, "/")

    def exists(self, path):
        known = self.found.get(path)
        if known is None:
            known = self.found[path] = os.path.isfile(path)
        return known

    def searches_for(self, path, unit):
        """The search paths a file is compiled with, or those of its neighbours."""
        if path in self.by_file:
            return self.by_file[path]
        folder = os.path.dirname(path)
        top = os.path.join(self.root, unit)
        while True:
            if folder in self.by_folder:
                return self.by_folder[folder]
            if folder == top or not is_inside(folder, top):
                break
            folder = os.path.dirname(folder)
        # A layer no command compiles any file of: every include folder of
        # the layered files, the widest view its includers could have.
        for key, scope in (("unit:" + unit, top), ("layered", None)):
            if key not in self.by_folder:
                found = self.by_folder[key] = []
                for name, searches in self.by_file.items():
                    inside = (is_inside(name, scope) if scope else
                              unit_of(self.relative(name)) is not None)
                    if inside:
                        found.extend(s for s in searches if s not in found)
            if self.by_folder[key]:
                return self.by_folder[key]
        return []

    def resolve(self, name, quoted, folder, search):
        """The real path of the file the compiler reads, or None."""
        if os.path.isabs(name):
            return os.path.realpath(name) if self.exists(name) else None
        if quoted:
            candidate = os.path.join(folder, name)
            if self.exists(candidate):
                return os.path.realpath(candidate)
        key = (id(search), quoted, name)
        if key not in self.resolved:
            result = None
            for directory in (search.quote if quoted else search.angle):
                candidate = os.path.join(directory, name)
                if self.exists(candidate):
                    result = os.path.realpath(candidate)
                    break
            self.resolved[key] = result
        return self.resolved[key]

    def place(self, path):
        """(layer folder or None, what to call it) of a resolved file; None to skip it."""
        if is_inside(path, self.build):
            # A generated file stands in the layer of the folder it is made for.
            unit = unit_of(os.path.relpath(path, self.build).replace(os.sep, "/"))
            return (unit, unit) if unit else None
        if is_inside(path, self.root):
            relative = self.relative(path)
            return (unit_of(relative), relative)
        return None

    def check_file(self, path, unit):
        searches = self.searches_for(path, unit) or [SearchPath([], [])]
        folder = os.path.dirname(path)
        with open(path, encoding="utf-8", errors="replace") as stream:
            lines = stream.read().splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2).strip()
            targets = []
            for search in searches:
                target = self.resolve(name, quoted, folder, search)
                if target and target not in targets:
                    targets.append(target)
            for target in targets:
                placed = self.place(target)
                if placed is None:
                    continue
                other, shown = placed
                shape = f'"{name}"' if quoted else f"<{name}>"
                where = f"{self.relative(path)}:{number}: includes {shape}"
                if other is None:
                    self.faults.append(f"{where} ({shown}), which lies outside the layered folders")
                elif not may_include(unit, other):
                    self.faults.append(f"{where} ({shown}), which does not lie below {unit}/")

    def run(self):
        unplaced = set()
        for top in sorted(os.listdir(self.root)):
            base = os.path.join(self.root, top)
            if top.startswith(".") or top in ABOVE or not os.path.isdir(base):
                continue
            for folder, subfolders, files in os.walk(base):
                # Build folders inside the repository are not source.
                subfolders[:] = sorted(d for d in subfolders if not d.startswith(".")
                                       and not os.path.exists(os.path.join(folder, d,
                                                                           "CMakeCache.txt")))
                if os.path.exists(os.path.join(folder, "CMakeCache.txt")):
                    subfolders[:] = []
                    continue
                for file in sorted(files):
                    if not file.endswith(CODE):
                        continue
                    path = os.path.join(folder, file)
                    relative = self.relative(path)
                    unit = unit_of(relative)
                    if unit is None:
                        unplaced.add(os.path.dirname(relative) or relative)
                    elif top in LAYERED:
                        self.check_file(os.path.realpath(path), unit)
        return [f"{folder}: folder holds code but has no layer"
                for folder in sorted(unplaced)] + self.faults


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, build = argv[1], argv[2]
    try:
        checker = Checker(root, build)
    except (OSError, ValueError, KeyError) as error:
        print(f"cannot read the compile commands of {build}: {error}", file=sys.stderr)
        return 2
    if not checker.by_file:
        print(f"{build}/compile_commands.json compiles no file", file=sys.stderr)
        return 2
    faults = checker.run()
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
