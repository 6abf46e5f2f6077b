#!/usr/bin/env python3
"""Fails when a concern of the controller reaches another through AppController, or when two
concerns need each other.

AppController owns the concerns and wires them; each concern is given what it asks of the
others when it is made. So no concern file calls the hub's concern accessors (input(),
results(), ... as app_controller.h declares them) on the hub, under any name it holds the
hub by, and the concerns' includes of each other's headers form no circle.

    concern_reach_check.py CONTROLLER_DIR
"""
import pathlib
import re
import sys


def main() -> int:
    folder = pathlib.Path(sys.argv[1])
    hub_header = (folder / "app_controller.h").read_text()
    # "ResultsList& results() { return *resultsConcern; }"
    accessors = dict(re.findall(r"(\w+)&\s+(\w+)\s*\(\)\s*\{\s*return\s*\*\w+Concern;", hub_header))
    accessors = {name: cls for cls, name in accessors.items()}
    if not accessors:
        print("[concerns] app_controller.h declares no concern accessor: the check cannot run", file=sys.stderr)
        return 1
    headers = {}  # header name -> class
    for path in folder.glob("*.h"):
        for cls in set(accessors.values()):
            if re.search(rf"^class {cls}\b(?!\s*;)", path.read_text(), re.M):
                headers[path.name] = cls

    def concern_of(path):
        # A concern split over several files names them after its header:
        # generation_controller_files.cpp belongs to generation_controller.h.
        stem = path.stem
        while stem:
            if stem + ".h" in headers:
                return headers[stem + ".h"]
            stem = stem.rpartition("_")[0]
        return None

    failures = []
    needs = {}  # class -> set of classes whose header its files include
    call = "|".join(sorted(accessors))
    for path in sorted(folder.glob("*.[ch]*")):
        if path.stem == "app_controller" or path.suffix not in (".h", ".cpp"):
            continue
        text = path.read_text()
        # The hub as this file holds it: `app`, and any name bound to an AppController.
        hubs = {"app"} | set(re.findall(r"AppController\s*&\s*(\w+)", text))
        hubs |= set(re.findall(r"auto\s*&\s*(\w+)\s*=\s*(?:%s)\b" % "|".join(sorted(hubs)), text))
        pattern = re.compile(r"\b(%s)\s*(?:\.|->)\s*(%s)\s*\(\s*\)" % ("|".join(sorted(hubs)), call))
        for number, line in enumerate(text.splitlines(), 1):
            for hub, name in pattern.findall(line):
                failures.append(f"{path.name}:{number}: reaches the {accessors[name]} through the hub ({hub}.{name}())")
        owner = concern_of(path)
        if owner:
            for included in re.findall(r'#include\s+"controller/(\w+\.h)"', text):
                if headers.get(included, owner) != owner:
                    needs.setdefault(owner, set()).add(headers[included])

    # Two concerns that need each other, directly or around a longer circle.
    def reaches(start, goal, seen):
        for nxt in needs.get(start, ()):
            if nxt == goal or (nxt not in seen and reaches(nxt, goal, seen | {nxt})):
                return True
        return False

    for cls in sorted(needs):
        for other in sorted(needs[cls]):
            if reaches(other, cls, {other}):
                failures.append(f"{cls} and {other} need each other (each one's files include the other's header, directly or around a circle)")

    for failure in failures:
        print(f"[concerns] {failure}", file=sys.stderr)
    print(f"[concerns] {len(accessors)} concerns, {sum(len(v) for v in needs.values())} one-way needs, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
