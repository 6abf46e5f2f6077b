#!/usr/bin/env python3
"""Fails when two files that may be compiled as one unit declare the same file-local name.

A file-local name is one a file keeps to itself: a function, variable, type or alias in an
anonymous namespace, a static function or variable at namespace scope, or a macro the file
defines. In a shared unit two such names meet: they compile as overloads of each other (so a
call can silently run the neighbour's function), hide each other, or fail to compile. Which
files share a unit changes whenever a file is added, so every pair that may share one is
checked, not the current deal.

    shared_unit_names_check.py SHARED_UNITS_TSV

The list (written by cmake/shared_units.cmake) holds "<sharing key>\\t<path>" lines; files
with one key may share a unit. Universal Ctags reads the declarations.
"""
import collections
import json
import pathlib
import subprocess
import sys

# Kinds that name something at namespace scope; members, locals and parameters never leak.
DECLARING_KINDS = {"function", "prototype", "variable", "struct", "class", "union", "enum",
                   "typedef", "alias", "namespace"}


def file_local_names(paths):
    """{path: {name: line}} of the names each file keeps to itself."""
    out = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+KzsFn", "--extras=-q",
         "--kinds-c++=+pl-m", "--language-force=C++", "-o", "-", *paths],
        check=True, capture_output=True, text=True).stdout
    names = collections.defaultdict(dict)
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "anonymous" in tag.get("extras", ""):
            continue
        kind, scope = tag.get("kind"), tag.get("scope", "")
        in_anonymous = tag.get("scopeKind") == "namespace" and scope.rsplit("::", 1)[-1].startswith("__anon")
        static_at_namespace = (tag.get("file") and kind in ("function", "prototype", "variable")
                               and tag.get("scopeKind") in (None, "namespace"))
        # A macro called at namespace scope (a test suite's instantiation) reads as a prototype.
        if kind == "prototype" and not in_anonymous:
            continue
        if kind == "macro" or (kind in DECLARING_KINDS and (in_anonymous or static_at_namespace)):
            names[tag["path"]].setdefault(tag["name"], tag["line"])
    return names


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: shared_unit_names_check.py SHARED_UNITS_TSV", file=sys.stderr)
        return 2
    groups = collections.defaultdict(list)
    for row in pathlib.Path(sys.argv[1]).read_text().splitlines():
        key, path = row.split("\t")
        groups[key].append(path)
    if not groups:
        print("[shared units] the list names no file: the check cannot run", file=sys.stderr)
        return 1
    names = file_local_names(sorted({p for paths in groups.values() for p in paths}))
    clashes = []
    for key, paths in sorted(groups.items()):
        seen = collections.defaultdict(list)
        for path in paths:
            for name, line in names.get(path, {}).items():
                seen[name].append(f"{path}:{line}")
        clashes += [(key, name, places) for name, places in sorted(seen.items()) if len(places) > 1]
    for key, name, places in clashes:
        print(f"[shared units] '{name}' is file-local in {len(places)} files of {key} that may "
              f"share a unit: {', '.join(places)}", file=sys.stderr)
    checked = sum(len(p) for p in groups.values())
    print(f"[shared units] {checked} files in {len(groups)} sharing groups, {len(clashes)} names declared twice",
          file=sys.stderr)
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
