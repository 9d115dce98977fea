#!/usr/bin/env python3
"""Checks that the folders under source/ include one another only downward.

Each folder stands in a layer; a file may include its own folder and the
folders of lower layers. Inside the windows' layer the order of the list
counts too: a window may include the windows listed before it. A line per
include that runs the wrong way goes to stderr, and the exit code is 1.
Usage: check_layers.py [REPOSITORY]"""
import pathlib
import re
import sys

# Bottom to top. Prefixes that name no folder under source/ (the libraries,
# the engine and the database) lie below every layer here.
LAYERS = [
    ["ticketHandling", "normaliser"],
    ["liveSync", "engineBridge"],
    ["app"],
    ["plugins", "jobListClient", "launcher"],
    ["widgets"],
    # the windows, each over the ones before it (a tuple: its order counts)
    ("syncWindow", "updater", "softproofing", "ticketEditor", "pdfInspector", "setupWizard",
     "preferences", "jobListWindow", "documentWindow"),
    ["desktop"],
    ["program"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/')


def rank(folder):
    for level, names in enumerate(LAYERS):
        if folder in names:
            # Inside an ordered layer, each name has its own step.
            step = names.index(folder) if isinstance(names, tuple) else 0
            return (level, step)
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    source = root / "source"
    # Folders that hold code (a folder left empty by a move is no folder).
    folders = {p.name for p in source.iterdir()
               if p.is_dir() and any(f.suffix in (".h", ".cpp") for f in p.rglob("*"))}
    unplaced = sorted(f for f in folders if rank(f) is None)
    faults = [f"source/{f}: folder has no layer" for f in unplaced]
    for path in sorted(source.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = path.relative_to(source).parts[0]
        own_rank = rank(own)
        if own_rank is None:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == own or match.group(1) not in folders:
                continue
            target = rank(match.group(1))
            if target is None or target >= own_rank:
                faults.append(f"{path.relative_to(root)}:{number}: includes {match.group(1)}/, "
                              f"which does not lie below {own}/")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
