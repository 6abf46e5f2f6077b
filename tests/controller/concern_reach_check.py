#!/usr/bin/env python3
"""Fails when a concern of the controller can see the controller, when a concern holds
another's view of the window, when a shared value has a writer besides its owner, or when two
concerns need each other.

AppController owns the concerns and wires them; each is handed, when it is made, the pieces
it uses and never the controller. Its window members come through a view generated from the
marks of ui/main_window_interface.txt (ui::<Concern>Window), so touching another concern's
property or callback, or writing a shared value through the shared view (which only
reads), does not compile. What the compiler cannot see is checked here:
  - no file of the folder but app_controller.cpp includes app_controller.h, directly or
    through another header of the folder, no header of the program's other folders (app,
    ui, engine, program) includes it, so none can carry it into a concern, and every
    include names its file plainly (a macro that names it cannot hide the hub); without
    the hub's definition no concern can call it, however the call is written;
  - no concern file names AppController in its code (a pointer, a cast, a friend);
  - each view is named by one concern (its files) and by the controller that builds it, so
    no concern is handed another's;
  - a value several concerns read (a line marked @shared in the interface table) is
    written (set_<name>) only in the files of the concern whose mark stands beside @shared,
    its owner, never by the hub or another concern; the others ask the owner through a
    hook. A line marked @shared alone is written by the markup only;
  - no file but the hub's reaches the window object behind the views (the application's
    windows, the QML engine, its items, properties set by name), where a view's limits
    would not hold;
  - the concerns' includes of each other's headers form no circle.
  - no concern file includes the whole window's header (main_window.h,
    main_window_interface.h) by any path, nor names a file by a path that climbs out of the
    include folders ("..") or by an absolute one: the compiler refuses the whole window's
    header under every folder of a concern's include path (which the test
    controller_whole_window_refused shows), and these are the spellings that reach it from
    outside them.
The whole window's calls (MainWindowInterface, MainWindow, set_... by any spelling) are not
searched for here: without its header a concern cannot make them.

    concern_reach_check.py CONTROLLER_DIR           check the folder
    concern_reach_check.py --plants CONTROLLER_DIR  show that each kind of fault is caught
"""
import pathlib
import re
import sys

HUB = "app_controller"


# What reaches the window object behind a concern's view: the application's windows, the
# QML engine and its items, and properties set or read by name.
WINDOW_REACH = ("topLevelWindows", "allWindows", "focusWindow", "focusObject", "modalWindow", "topLevelAt",
                "QWindow", "QQuickWindow", "QQuickView", "QQuickItem", "contentItem", "QQmlApplicationEngine",
                "QQmlEngine", "QQmlContext", "QJSEngine", "qmlEngine", "qmlContext", "rootObjects", "QQmlProperty",
                "QMetaProperty", "setProperty", "findChild", "findChildren")
# The program's folders whose headers a concern may include.
SOURCE_FOLDERS = ("app", "ui", "engine", "program")
HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tcc")


def source_root(controller_dir):
    return pathlib.Path(controller_dir).resolve().parents[1]


def window_table(controller_dir):
    """The view classes the generator makes from the interface table's marks, and for each
    shared property the view of its owner (None when only the markup writes it)."""
    root = source_root(controller_dir)
    sys.path.insert(0, str(root / "scripts"))
    from gen_main_window import SHARED, parse, view_class

    marks = parse(root / "ui" / "main_window_interface.txt")[3]
    owners = {}
    for name in marks.get(SHARED, ()):
        owning = [mark for mark, names in marks.items() if mark != SHARED and name in names]
        owners[name] = view_class(owning[0]) if owning else None
    return {view_class(mark) for mark in marks}, owners


def folder_files(folder):
    return {p.name: p.read_text() for p in sorted(pathlib.Path(folder).iterdir()) if p.suffix in (".h", ".cpp")}


def outside_headers(controller_dir):
    """The headers of the program's folders outside the controller's, by path from the root."""
    root, folder = source_root(controller_dir), pathlib.Path(controller_dir).resolve()
    found = {}
    for top in SOURCE_FOLDERS:
        for p in sorted((root / top).rglob("*")):
            if p.suffix in HEADER_SUFFIXES and folder not in p.parents and p.is_file():
                found[p.relative_to(root).as_posix()] = p.read_text(errors="replace")
    return found


def include_targets(name, text, failures):
    """The files a text includes (base names), each include named plainly or a failure."""
    targets = set()
    for number, line in enumerate(text.splitlines(), 1):
        m = re.match(r"\s*#\s*include\b\s*(.*)", line)
        if not m:
            continue
        target = re.match(r'"([^"]+)"|<([^>]+)>', m.group(1))
        if not target:
            failures.append(f"{name}:{number}: an include that does not name its file ({m.group(1).strip()})")
            continue
        targets.add(pathlib.PurePosixPath(target.group(1) or target.group(2)).name)
    return targets


WHOLE_WINDOW_HEADERS = ("main_window.h", "main_window_interface.h")


def include_paths(text):
    """[(line, path)] of the files a text includes by name."""
    return [(number, m.group(1) or m.group(2))
            for number, line in enumerate(text.splitlines(), 1)
            for m in [re.match(r'\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', line)] if m]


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


def check(files, outside, views, owners):
    """files: the controller folder's files by name; outside: the other folders' headers."""
    failures = []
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
        includes[name] = include_targets(name, text, failures) & set(files)
    # A header elsewhere that includes the hub would carry it into any concern that includes it.
    for path, text in sorted(outside.items()):
        if HUB + ".h" in include_targets(path, text, failures):
            failures.append(f"{path}: includes app_controller.h: a concern that includes this header would see the hub")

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
        for number, path in include_paths(files[name]):
            if pathlib.PurePosixPath(path).name in WHOLE_WINDOW_HEADERS:
                failures.append(f"{name}:{number}: includes {path}: a concern is handed its view, never the whole window")
            elif path.startswith("/") or ".." in pathlib.PurePosixPath(path).parts:
                failures.append(f"{name}:{number}: includes {path}, a path out of the include folders, where the "
                                "whole window's header lies")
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

    # The object behind the window, and views that are another concern's.
    namers = {}  # view -> file groups that name it
    for name, text in files.items():
        group = group_of(name)
        if group == HUB:
            continue
        for number, line in enumerate(code_of(text).splitlines(), 1):
            for reach in WINDOW_REACH:
                if re.search(rf"\b{reach}\b", line):
                    failures.append(f"{name}:{number}: names {reach}: a concern reaches the window through its view alone")
            for view in views:
                if re.search(rf"\b{view}\b", line):
                    namers.setdefault(view, {}).setdefault(group, f"{name}:{number}")

    # Each shared value is written by its owner alone: the one concern that names the
    # owner's view (a second namer fails above). The hub builds the views but writes none.
    writes = 0
    for name, text in files.items():
        group = group_of(name)
        for number, line in enumerate(code_of(text).splitlines(), 1):
            for prop, owner in owners.items():
                if not re.search(rf"\bset_{prop}\s*\(", line):
                    continue
                if owner is not None and group != HUB and group in namers.get(owner, {}):
                    writes += 1
                    continue
                who = f"only its owner (the concern handed ui::{owner}) writes: ask it" if owner else "only the markup writes"
                failures.append(f"{name}:{number}: writes the shared {prop}, which {who}")
    for view, groups in sorted(namers.items()):
        if len(groups) > 1:
            where = ", ".join(f"{g} ({w})" for g, w in sorted(groups.items()))
            failures.append(f"ui::{view} is named by {len(groups)} concerns ({where}): each view is one concern's")

    stats = {"concerns": len(concerns), "needs": sum(len(v) for v in needs.values()), "views": len(namers),
             "shared": len(owners), "writes": writes}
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
    ("a concern handed another's view", "seed_controller.h", "    ui::SeedsWindow window;\n",
     "    ui::SeedsWindow window;\n    ui::PlaybackWindow playbackWindow;\n"),
    ("a concern handed the shared state's view", "chain_editor_controller.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nstatic void plantedMode (const ui::SharedWindow& w) { w.set_selected_mode (1); }\n"),
    ("two concerns need each other", "results_list.h", "#pragma once\n",
     '#pragma once\n#include "controller/playback_controller.h"\n'),
    ("a header outside the controller's folder includes the hub", "app/pages/chain_editor.h", "#pragma once\n",
     '#pragma once\n#include "controller/app_controller.h"\n'),
    ("a header outside the folder names the hub through a macro", "app/pages/chain_editor.h", "#pragma once\n",
     '#pragma once\n#define VANTELO_HUB "controller/app_controller.h"\n#include VANTELO_HUB\n'),
    ("a fourth writer of the mode: the hub through the whole window", "app_controller.cpp",
     "dreamscapeConcern->selectMode (SharedState::modeOfTab (tab))", "window().set_selected_mode (tab)"),
    ("a fourth writer of the mode: a concern through the owner's view", "seed_controller.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nstatic void plantedMode (const ui::DreamscapeWindow& w) { w.set_selected_mode (1); }\n"),
    ("a writer of a value only the markup writes", "playback_controller.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nstatic void plantedVolume (const ui::PlaybackWindow& w) { w.set_master_volume (1.0f); }\n"),
    ("a concern that sets the mode on the application's windows", "seed_controller.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nstatic void plantedMode()\n{\n    for (auto* w : QGuiApplication::topLevelWindows())\n"
     "        w->setProperty (\"selected_mode\", 1);\n}\n"),
    ("a concern that includes the whole window's header by a folder of the build", "seed_controller.cpp",
     '#include "controller/seed_controller.h"\n',
     '#include "controller/seed_controller.h"\n#include "whole/main_window_interface.h"\n'),
    ("a concern that climbs out of the include folders to the whole window's", "results_list.cpp",
     '#include "controller/results_list.h"\n',
     '#include "controller/results_list.h"\n#include "../whole_window/interface.h"\n'),
    ("a concern that names a header by an absolute path", "playback_controller.cpp",
     '#include "controller/playback_controller.h"\n',
     '#include "controller/playback_controller.h"\n#include "/tmp/build/ui/whole_window/window.h"\n'),
    ("a concern that finds the window's items", "chain_editor_controller.cpp", "namespace vantelo\n{\n",
     "namespace vantelo\n{\nstatic QObject* plantedRoot (QObject* app) { return app->findChild<QObject*> (); }\n"),
]


def plants(folder):
    views, owners = window_table(folder)
    files, outside = folder_files(folder), outside_headers(folder)
    failures, _ = check(files, outside, views, owners)
    if failures:
        print(f"[concerns] the folder itself fails ({failures[0]}): plants prove nothing", file=sys.stderr)
        return 1
    missed = 0
    for what, name, old, new in PLANTS:
        # A name with a folder is a header outside the controller's, from the root.
        planted_files, planted_outside = dict(files), dict(outside)
        texts = planted_outside if "/" in name else planted_files
        if old not in texts.get(name, ""):
            print(f"[concerns] plant '{what}' cannot be placed: {name} changed", file=sys.stderr)
            missed += 1
            continue
        texts[name] = texts[name].replace(old, new, 1)
        found, _ = check(planted_files, planted_outside, views, owners)
        print(f"[concerns] plant '{what}': {'caught (' + found[0] + ')' if found else 'MISSED'}")
        missed += 0 if found else 1
    return 1 if missed else 0


def main() -> int:
    if len(sys.argv) == 3 and sys.argv[1] == "--plants":
        return plants(pathlib.Path(sys.argv[2]))
    folder = pathlib.Path(sys.argv[1])
    views, owners = window_table(folder)
    failures, stats = check(folder_files(folder), outside_headers(folder), views, owners)
    for failure in failures:
        print(f"[concerns] {failure}", file=sys.stderr)
    if stats:
        print(f"[concerns] {stats['concerns']} concerns, {stats['needs']} one-way needs, {stats['views']} window views "
              f"each named by one concern, {stats['shared']} shared values written "
              f"{stats['writes']} times, each by its owner alone, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
