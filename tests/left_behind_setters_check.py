#!/usr/bin/env python3
"""Fails when code that runs inside a test program calls a setter of process-wide state that
the left-behind guard (tests/support/left_behind_*.cpp) does not watch.

The guard can only fail a leak of what it reads. Here every call in the tree to a function
that changes what the whole process shares (the list below: the C library's, the C++
library's, Qt's and the engine's) is looked up: the state it sets must be one the guard
reads, which the guard's sources show by the call that reads it. A state that cannot be
read (an event filter on the application and a translator, which Qt does not show; a file in
/dev/shm, which any program of the machine may have made) cannot be watched: code
that sets it may run only in a process of its own (the program, the screenshot tool, the
end-to-end tests, the fuzz targets, the benchmarks), never in a test program's.

Usage: left_behind_setters_check.py SOURCE_ROOT [TREE_ROOT]
  SOURCE_ROOT holds tests/support/left_behind_*.cpp (the guard); TREE_ROOT (SOURCE_ROOT when
  absent) is the tree whose code is looked through.
"""

import os
import pathlib
import re
import sys

# Each setter: the call that changes the state (a regular expression), the state in words,
# and what the guard's sources must hold to read that state (None: nothing can read it).
SETTERS = [
    (r"\b(setenv|unsetenv|putenv|clearenv|qputenv|qunsetenv)\s*\(", "the environment", r"\benviron\b"),
    (r"\b(chdir|fchdir)\s*\(", "the current folder", r"\bgetcwd\s*\("),
    (r"\bumask\s*\(", "the file-creation mask", r"\bumask\s*\("),
    (r"\b(setrlimit|prlimit)\s*\(", "a resource limit", r"\bgetrlimit\s*\("),
    (r"\b(sigaction|signal|sigset|bsd_signal)\s*\(", "a signal's handling", r"\bsigaction\s*\(\s*sig\s*,\s*nullptr"),
    (r"\b(sigprocmask|pthread_sigmask)\s*\(", "the blocked signals", r"\bpthread_sigmask\s*\(\s*SIG_SETMASK\s*,\s*nullptr"),
    (r"\bsetlocale\s*\(", "the C locale", r"\bsetlocale\s*\(\s*LC_ALL\s*,\s*nullptr"),
    (r"\blocale::global\s*\(", "the global C++ locale", r"\bstd::locale\s*\(\s*\)"),
    (r"\.\s*imbue\s*\(", "a stream's locale", r"\bgetloc\s*\(\s*\)"),
    (r"\b(fesetround|fesetenv|feupdateenv|feenableexcept|fedisableexcept|_mm_setcsr)\s*\(|\bfldcw\b",
     "the floating-point mode", r"\b_mm_getcsr\s*\("),
    (r"\b(sched_setaffinity|pthread_setaffinity_np)\s*\(", "a thread's CPU affinity", r"\bsched_getaffinity\s*\("),
    (r"\b(alarm|ualarm|setitimer)\s*\(", "an interval timer", r"\bgetitimer\s*\("),
    (r"\b(shm_open|sem_open)\s*\(", "a file in shared memory", None),
    (r"\bQLocale::setDefault\s*\(", "QLocale's default", r"QLocale's default"),
    (r"\bsetApplicationName\s*\(", "the application's name", r"\bapplicationName\s*\("),
    (r"\bsetApplicationVersion\s*\(", "the application's version", r"\bapplicationVersion\s*\("),
    (r"\bsetOrganizationName\s*\(", "the organisation's name", r"\borganizationName\s*\("),
    (r"\bsetOrganizationDomain\s*\(", "the organisation's domain", r"\borganizationDomain\s*\("),
    (r"\bsetTestModeEnabled\s*\(", "the standard paths' test mode", r"\bisTestModeEnabled\s*\("),
    (r"\b(setMaxThreadCount|setExpiryTimeout)\s*\(", "the global thread pool", r"\bmaxThreadCount\s*\("),
    (r"\bqInstallMessageHandler\s*\(", "the message handler", r"the message handler"),
    (r"\b(setFilterRules|installFilter)\s*\(", "the logging rules", r"logging rules"),
    (r"\b(vantelo_set_staging_hook|setStagingHook)\s*\(", "the engine's staging hook", r"\bcurrentStagingHook\s*\("),
    (r"\bsetLayoutDirection\s*\(", "the layout direction", r"\blayoutDirection\s*\(\s*\)"),
    (r"\bQ(Gui)?Application::setFont\s*\(", "the application's font", r"\bQGuiApplication::font\s*\(\s*\)"),
    (r"\b(insertSubstitutions?|removeSubstitutions)\s*\(", "the font substitutions", r"\bQFont::substitutions\s*\(\s*\)"),
    (r"\b(addApplicationFont|addApplicationFontFromData|removeApplicationFont|removeAllApplicationFonts)\s*\(",
     "the application fonts", r"\bapplicationFontFamilies\s*\("),
    (r"\b(installTranslator|removeTranslator)\s*\(", "a translator of the application", None),
    (r"\b(qApp|app|application|QCoreApplication::instance\s*\(\s*\)|Q(Gui)?Application::instance\s*\(\s*\))\s*(->|\.)\s*"
     r"(installEventFilter|installNativeEventFilter)\s*\(", "an event filter of the whole application", None),
    (r"\bQAbstractEventDispatcher::instance\s*\([^)]*\)\s*->\s*installNativeEventFilter\s*\(",
     "an event filter of the whole application", None),
]

# Why the guard cannot read what a setter without a reader sets.
UNSEEN = {
    "a translator of the application": "Qt shows no way to read it",
    "an event filter of the whole application": "Qt shows no way to read it",
    "a file in shared memory": "every program of the machine shares it, and nothing tells whose a new file there is",
}

# Folders and files whose code runs only in a process of its own, never inside a test
# program; the guard itself and its plants, which change what they watch on purpose; and
# the planted trees of the house checks, which are no code of the program's.
OWN_PROCESS = [
    "program/main.cpp",
    "tests/ui/screenshot/",
    "tests/e2e/",
    "tests/fuzz/",
    "bench/",
    "tests/support/left_behind_",
    "tests/left_behind_plants/",
    "tests/left_behind_setters_planted/",
    "tests/shared_unit_names_planted/",
    "tests/format_check/",
    "tests/ui/qmllint_planted/",
]
# Folders that hold no code of the tree's own: build folders, the version control's, and
# the libraries the tree carries.
def not_ours(folder):
    return folder.startswith(("build", ".")) or folder in ("third_party", "JUCE", "juce", "node_modules")


COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)


def code_only(text):
    """The text with comments and string literals blanked, lines kept."""
    return COMMENT_OR_STRING.sub(lambda m: "\n" * m.group(0).count("\n") if not m.group(0).startswith('"') else '""', text)


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    tree = pathlib.Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else source
    guard = "\n".join(code_only(p.read_text(errors="replace")) + p.read_text(errors="replace")
                      for p in sorted((source / "tests" / "support").glob("left_behind_*.cpp")))
    watched = {state: reader is not None and re.search(reader, guard) is not None for _, state, reader in SETTERS}
    faults, calls = [], 0
    files = []
    for folder, folders, names in os.walk(tree):
        folders[:] = sorted(f for f in folders if not not_ours(f))
        files += [pathlib.Path(folder) / name for name in names if name.endswith((".cpp", ".h", ".c", ".hpp", ".cc"))]
    for path in sorted(files):
        relative = path.relative_to(tree).as_posix()
        if any(relative.startswith(own) for own in OWN_PROCESS):
            continue
        code = code_only(path.read_text(errors="replace"))
        for pattern, state, reader in SETTERS:
            for match in re.finditer(pattern, code):
                calls += 1
                if watched[state]:
                    continue
                line = code.count("\n", 0, match.start()) + 1
                why = (UNSEEN.get(state, "") + ": run that code in a process of its own" if reader is None else
                       "the guard does not read it: watch it in tests/support/left_behind_*.cpp, with a plant")
                call = re.sub(r"\s*\($", "", match.group(0).strip())
                faults.append((relative, line, f"{relative}:{line} sets {state} with {call}; {why}"))
    for _, _, fault in sorted(faults):
        print(fault)
    print(f"{calls} calls to {len(SETTERS)} kinds of setter of process-wide state, {len(faults)} the guard cannot see")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
