#!/usr/bin/env python3
"""Fails when a concern of the controller can see the controller or the whole window, when a
concern holds another's view of the window, or when two concerns need each other.

AppController owns the concerns and wires them; each is handed, when it is made, the pieces
it uses and never the controller. Its window members come through a view generated from the
marks of ui/main_window_interface.txt (ui::<Concern>Window), so touching another concern's
property or callback, or the shared state's behind SharedState, does not compile. What the
compiler cannot see is checked here:
  - no file of the folder but app_controller.cpp includes app_controller.h, directly or
    through another header of the folder, and every include names its file plainly (a
    macro that names it cannot hide the hub); without the hub's definition no concern can
    call it, however the call is written;
  - no concern file names AppController in its code (a pointer, a cast, a friend);
  - no concern file names the whole window (MainWindowInterface, MainWindow): a view is
    all of the window a concern gets;
  - each view is named by one concern (its files) and by the controller that builds it, so
    no concern is handed another's;
  - the concerns' includes of each other's headers form no circle.

    concern_reach_check.py CONTROLLER_DIR           check the folder
    concern_reach_check.py --plants CONTROLLER_DIR  show that each kind of fault is caught
"""
import pathlib
import re
import shutil
import sys
import tempfile

HUB = "app_controller"
WHOLE_WINDOW = ("MainWindowInterface", "MainWindow")


def view_names(controller_dir):
    """The view classes the generator makes from the interface table's marks."""
    root = pathlib.Path(controller_dir).resolve().parents[1]
    sys.path.insert(0, str(root / "scripts"))
    from gen_main_window import parse, view_class

    marks = parse(root / "ui" / "main_window_interface.txt")[3]
    return {view_class(mark) for mark in marks}


def code_of(text):
    """The text with comments and string literals blanked (line breaks kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def check(folder, views):
    failures = []
    files = {p.name: p.read_text() for p in sorted(folder.iterdir()) if p.suffix in (".h", ".cpp")}
    hub_header = files.get(HUB + ".h", "")
    # "ResultsList& results() { return *resultsConcern; }"
    concerns = set(re.findall(r"(\w+)&\s+\w+\s*\(\)\s*\{\s*return\s*\*\w+Concern;", hub_header))
    if not concerns:
        return ["app_controller.h declares no concern accessor: the check cannot run"], {}
    headers = {}  # header name -> concern class
    for name, text in files.items():
        if name.endswith(".h"):
            for cls in concerns:
                if re.search(rf"^class {cls}\b(?!\s*;)", text, re.M):
                    headers[name] = cls

    def group_of(name):
        # A concern split over several files names them after its header:
        # generation_controller_files.cpp belongs to generation_controller.h.
        stem = name.rpartition(".")[0]
        while stem:
            if stem + ".h" in headers:
                return headers[stem + ".h"]
            stem = stem.rpartition("_")[0]
        return name.rpartition(".")[0]

    includes = {}  # file -> the folder's files it includes
    for name, text in files.items():
        includes[name] = set()
        for number, line in enumerate(text.splitlines(), 1):
            m = re.match(r"\s*#\s*include\b\s*(.*)", line)
            if not m:
                continue
            target = re.match(r'"([^"]+)"|<([^>]+)>', m.group(1))
            if not target:
                failures.append(f"{name}:{number}: an include that does not name its file ({m.group(1).strip()})")
                continue
            base = pathlib.PurePosixPath(target.group(1) or target.group(2)).name
            if base in files:
                includes[name].add(base)

    def reach(name):
        seen, todo = set(), [name]
        while todo:
            for nxt in includes.get(todo.pop(), ()):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return seen

    for name in files:
        if group_of(name) == HUB:
            continue
        if HUB + ".h" in reach(name):
            via = "" if HUB + ".h" in includes[name] else " through another header"
            failures.append(f"{name}: includes app_controller.h{via}: a concern is never handed the hub")
        for number, line in enumerate(code_of(files[name]).splitlines(), 1):
            if re.search(r"\bAppController\b", line):
                failures.append(f"{name}:{number}: names AppController: a concern is never handed the hub")

    # Two concerns that need each other, directly or around a longer circle.
    needs = {}
    for name in files:
        owner = group_of(name)
        if owner in concerns:
            for included in includes[name]:
                if headers.get(included, owner) != owner:
                    needs.setdefault(owner, set()).add(headers[included])

    def needs_path(start, goal, seen):
        for nxt in needs.get(start, ()):
            if nxt == goal or (nxt not in seen and needs_path(nxt, goal, seen | {nxt})):
                return True
        return False

    for cls in sorted(needs):
        for other in sorted(needs[cls]):
            if needs_path(other, cls, {other}):
                failures.append(f"{cls} and {other} need each other (each one's files include the other's header, directly or around a circle)")

    # The whole window, and views that are another concern's.
    namers = {}  # view -> file groups that name it
    for name, text in files.items():
        group = group_of(name)
        if group == HUB:
            continue
        for number, line in enumerate(code_of(text).splitlines(), 1):
            for whole in WHOLE_WINDOW:
                if re.search(rf"\b{whole}\b", line):
                    failures.append(f"{name}:{number}: names {whole}: a concern is handed its view of the window, never the whole")
            for view in views:
                if re.search(rf"\b{view}\b", line):
                    namers.setdefault(view, {}).setdefault(group, f"{name}:{number}")
    for view, groups in sorted(namers.items()):
        if len(groups) > 1:
            where = ", ".join(f"{g} ({w})" for g, w in sorted(groups.items()))
            failures.append(f"ui::{view} is named by {len(groups)} concerns ({where}): each view is one concern's")

    stats = {"concerns": len(concerns), "needs": sum(len(v) for v in needs.values()), "views": len(namers)}
    return failures, stats


# Each plant: (what it shows, file, text to find, text to put instead). All must fail.
PLANTS = [
    ("a concern includes the hub", "results_list.cpp", '#include "controller/results_list.h"\n',
     '#include "controller/results_list.h"\n#include "controller/app_controller.h"\n'),
    ("a concern's header includes the hub, so its files see it", "results_list.h", "#pragma once\n",
     '#pragma once\n#include "controller/app_controller.h"\n'),
    ("the hub's header named through a macro", "results_list.cpp", '#include "controller/results_list.h"\n',
     '#include "controller/results_list.h"\n#define VANTELO_HUB_HEADER "controller/app_controller.h"\n#include VANTELO_HUB_HEADER\n'),
    ("a pointer to the hub", "results_list.h", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nclass AppController;\nextern AppController* hubPointer;\n"),
    ("a cast to the hub", "results_list.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nvoid* plantedHub (void* p) { return static_cast<class AppController*> (p); }\n"),
    ("a call on the hub split over two lines", "playback_controller.cpp", '#include "controller/playback_controller.h"\n',
     '#include "controller/playback_controller.h"\n#include "controller/app_controller.h"\nstatic void plantedCall (vantelo::AppController& hub)\n{\n    hub\n        .results();\n}\n'),
    ("a concern handed the whole window", "seed_controller.h", "    ui::SeedsWindow window;\n",
     "    ui::MainWindowInterface& window;\n"),
    ("a concern that reaches for the window object itself", "generation_controller.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nstatic void plantedRelease (ui::MainWindow& w) { w.releaseUnusedResources(); }\n"),
    ("a concern handed another's view", "seed_controller.h", "    ui::SeedsWindow window;\n",
     "    ui::SeedsWindow window;\n    ui::PlaybackWindow playbackWindow;\n"),
    ("a concern handed the shared state's view", "chain_editor_controller.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nstatic void plantedMode (const ui::SharedWindow& w) { w.set_selected_mode (1); }\n"),
    ("two concerns need each other", "results_list.h", "#pragma once\n",
     '#pragma once\n#include "controller/playback_controller.h"\n'),
]


def plants(folder):
    views = view_names(folder)
    failures, _ = check(folder, views)
    if failures:
        print(f"[concerns] the folder itself fails ({failures[0]}): plants prove nothing", file=sys.stderr)
        return 1
    missed = 0
    for what, name, old, new in PLANTS:
        with tempfile.TemporaryDirectory() as tmp:
            copy = pathlib.Path(tmp) / "controller"
            shutil.copytree(folder, copy)
            text = (copy / name).read_text()
            if old not in text:
                print(f"[concerns] plant '{what}' cannot be placed: {name} changed", file=sys.stderr)
                missed += 1
                continue
            (copy / name).write_text(text.replace(old, new, 1))
            found, _ = check(copy, views)
            print(f"[concerns] plant '{what}': {'caught (' + found[0] + ')' if found else 'MISSED'}")
            missed += 0 if found else 1
    return 1 if missed else 0


def main() -> int:
    if len(sys.argv) == 3 and sys.argv[1] == "--plants":
        return plants(pathlib.Path(sys.argv[2]))
    folder = pathlib.Path(sys.argv[1])
    failures, stats = check(folder, view_names(folder))
    for failure in failures:
        print(f"[concerns] {failure}", file=sys.stderr)
    if stats:
        print(f"[concerns] {stats['concerns']} concerns, {stats['needs']} one-way needs, {stats['views']} window views "
              f"each named by one concern, none handed the whole window, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
