#!/usr/bin/env python3
"""Runs qmllint over the window's QML files as the module's lint target does, and fails when
it finds what the tools could not resolve or check: an unqualified name, a type or property
type it does not know, a failed import, or a read of a property its object's declared type
does not have (the read of a property typed `Item` that holds some component: the tools
cannot check it, and a misspelt name would only show at run time). Other warnings are
printed and counted but do not fail.

Usage: qmllint_check.py QMLLINT SOURCE_DIR IMPORT_DIRS QRC_FILES FILES
(the last three are CMake lists: entries separated by ';')
"""
import re
import subprocess
import sys

UNRESOLVED = (
    "Unqualified access",
    "is used but it is not resolved",
    "was not found. Did you add all import paths?",
    "not found. This is likely due to a missing dependency entry",
    "No type found for property",
    "Failed to import",
    "unknown grouped property scope",
    "not found on type",
)


def main():
    qmllint, source_dir, imports, qrcs, files = sys.argv[1:6]
    cmd = [qmllint, "--bare"]
    for d in filter(None, imports.split(";")):
        cmd += ["-I", d]
    for q in filter(None, qrcs.split(";")):
        cmd += ["--resource", q]
    cmd += [f for f in files.split(";") if f]
    run = subprocess.run(cmd, cwd=source_dir, capture_output=True, text=True)
    output = run.stdout + run.stderr
    warnings = [line for line in output.splitlines() if line.startswith("Warning:")]
    failing = [w for w in warnings if any(kind in w for kind in UNRESOLVED)]
    # A file qmllint could not read or parse reports no warnings at all: that must fail too.
    broken = [line for line in output.splitlines() if re.match(r"^(Error|Failed)", line)]
    for line in failing + broken:
        print(line)
    print(f"qmllint: {len(warnings)} warnings, {len(failing)} unresolved or unchecked, "
          f"{len(broken)} errors (exit code {run.returncode})")
    return 1 if failing or broken else 0


if __name__ == "__main__":
    sys.exit(main())
