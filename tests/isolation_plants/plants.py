#!/usr/bin/env python3
"""Runs the planted leaks of isolation_plants.cpp twice and expects what each shows.

As ctest runs tests, a process each (the program's own main making each run's folders):
every Kind.Feel passes after its Kind.Plant, the plants of what a process cannot take with it
fail their own run for it, and each run's folders are gone after it. All in one process:
every Kind.Feel fails, and the handler at exit ends that run with its status (3, not 1).
    tests/isolation_plants/plants.py PROGRAM
"""
import os
import re
import subprocess
import sys
import tempfile

program = sys.argv[1]
# The plants that fail their run, with what the run must say; a plant that cannot be made
# here (no privilege to mount) says so and passes.
FAILING = {
    "ProcessLeftRunning.Plant": (1, r"\[Vantelo\] the test run left process [0-9]+ \(sleep\) running; it is ended now"),
    "FileSystemLeftMounted.Plant": (1, r"\[Vantelo\] the test run left a file system mounted on \S*/tmp/mounted; it is unmounted now"),
    "HandlerAtExit.Plant": (3, r"\[plant\] the handler at exit ends the run with status 3"),
}
failed = False


def fail(what, result):
    global failed
    failed = True
    print(f"[isolation plants] {what}: MISSED (exit {result.returncode})\n{result.stdout}{result.stderr}", file=sys.stderr)


with tempfile.TemporaryDirectory() as scratch:
    # Reachable by another user, so that the runs' folders are made here as the superuser too.
    os.chmod(scratch, 0o755)
    env = dict(os.environ, TMPDIR=scratch)
    env.pop("VANTELO_TEST_RUN_FOLDER", None)

    def run(*args):
        # A process the run leaves behind with its output open keeps the pipe open: past the
        # time-out the run counts as failed, with what it said.
        try:
            return subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired as e:
            said = [x.decode(errors="replace") if isinstance(x, bytes) else (x or "") for x in (e.stdout, e.stderr)]
            return subprocess.CompletedProcess(e.cmd, -1, said[0], said[1] + "\n(still open after 60 s)")

    listing = run("--gtest_list_tests").stdout
    tests, suite = [], None
    for line in listing.splitlines():
        if not line.startswith(" "):
            suite = line.strip()
        else:
            tests.append(suite + line.split()[0])
    if len(tests) < 20:
        print(f"[isolation plants] the program lists {len(tests)} tests:\n{listing}", file=sys.stderr)
        sys.exit(1)

    mounted = True
    for test in tests:
        result = run(f"--gtest_filter={test}", "--gtest_also_run_disabled_tests")
        said = result.stdout + result.stderr
        if test == "FileSystemLeftMounted.Plant" and "cannot mount here" in said:
            mounted = False
            print(f"[isolation plants] {test}: cannot mount here, so not planted")
            continue
        status, pattern = FAILING.get(test, (0, r"\[  PASSED  \] 1 test"))
        if result.returncode != status or not re.search(pattern, said):
            fail(f"{test} in a process of its own (wanted exit {status} and '{pattern}')", result)
        else:
            print(f"[isolation plants] {test} in a process of its own: exit {status}"
                  + (f", {re.search(pattern, said).group(0)}" if status else ""))
        if os.listdir(scratch):
            failed = True
            print(f"[isolation plants] {test} left its run's folders: {os.listdir(scratch)}", file=sys.stderr)

    together = run()
    feels = [t for t in tests if t.endswith(".Feel") and (mounted or not t.startswith("FileSystemLeftMounted."))]
    unfelt = [t for t in feels if f"[  FAILED  ] {t} (" not in together.stdout]
    if together.returncode != 3 or unfelt:
        fail(f"all in one process (wanted exit 3 and every Feel failing; not failing: {unfelt})", together)
    else:
        print(f"[isolation plants] all in one process: exit 3, and all {len(feels)} Feel tests fail: "
              + ", ".join(t.split(".")[0] for t in feels))
sys.exit(1 if failed else 0)
