#!/usr/bin/env bash
# Fails when a C or C++ file of the tree drifts from .clang-format, read by Debian 12's
# clang-format 14 (another version formats some constructs differently, so it is refused).
# Every file git tracks with a C or C++ extension is checked, whatever its name and whatever
# the change that touched it: a merge brings its lines under the same check as a commit.
# clang-format itself decides: each file is formatted in a scratch copy and compared with the
# file as it is. Tables aligned by hand are fenced with "// clang-format off" and
# "// clang-format on", and a file's fences hold at most 60 lines together (the most a file of
# the tree fences, 58 lines in one table), so that they fence tables and not a file, however
# the lines are split between fences; which lines a fence holds is clang-format's verdict
# (a fence opened after code on its line holds what follows; a comment it does not read as a
# fence holds nothing), and so is whether a fence is closed: a line added after a file's last
# must come out formatted. Code under a condition clang-format takes for never compiled (one
# that starts with 0 or false, as `#if 0 || 1` does, or `#ifdef SWIG`) is left as it stands by
# clang-format, though the compiler may build it: the check renames that first word, in the
# copy it formats, to one clang-format does not know, so such code is judged as any other.
# The check cannot be switched off from inside the tree: a second .clang-format (one with
# DisableFormat, say), a top one that disables the format (DisableFormat set to anything but
# false), or a file that leaves the format off at its end fails it. Every refusal is one "[format]" line that says why.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --list   print the files that do not follow the format
# clang-format -i FILE formats a file; git clang-format formats what a change touched.
set -euo pipefail
cd "$(dirname "$0")/.."
want=14
tool=""
for candidate in "clang-format-$want" clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 \
    && "$candidate" --version | grep -qE "clang-format version $want\\."; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  found=$(clang-format --version 2>/dev/null || echo "none")
  echo "[format] clang-format $want is not installed (found: $found)" >&2
  exit 1
fi

failed=0
# Files git tracks or would add: a folder's own style file counts before it is committed.
mapfile -t styles < <(git ls-files --cached --others --exclude-standard | grep -E '(^|/)[._]clang-format$' || true)
for s in "${styles[@]}"; do
  if [ "$s" != .clang-format ]; then
    echo "[format] $s overrides .clang-format for its folder: the tree keeps one style" >&2
    failed=1
  fi
done
if [ ! -f .clang-format ]; then
  echo "[format] the tree has no .clang-format at its top, so there is no style to check against" >&2
  exit 1
fi
# Anything but false (true, yes, 1, or a value clang-format refuses) turns the check off.
if grep -iE '^[[:space:]]*DisableFormat:' .clang-format | grep -qviE '^[[:space:]]*DisableFormat:[[:space:]]*false[[:space:]]*(#.*)?$'; then
  echo "[format] .clang-format sets DisableFormat to something other than false: the tree keeps its format on" >&2
  failed=1
fi

# clang-format itself decides, in one run over scratch copies under plain names (a number and
# the file's extension, from which clang-format takes the language) beside the tree's one
# style file: each file formatted is compared with the file as it is, and each file with a
# badly spaced line added after its last shows whether clang-format reads the format as off
# there; each such file with a tab put before every line, formatted once as it is and once with
# every "clang-format" renamed, shows which lines clang-format holds off the format: those
# whose tab it keeps only where its fences stand. Every file git tracks with a C or C++ extension is read, NUL-separated, so no name
# (a space, a quote, a newline) is lost or split.
exec python3 - "$tool" "$failed" "${1:-}" <<'PY'
import bisect, os, pathlib, re, shutil, subprocess, sys, tempfile

tool, failed, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
source = re.compile(r"\.(c|cc|cpp|cxx|c\+\+|h|hh|hpp|hxx|h\+\+|inc|inl|ipp|tcc|ixx|cppm)$", re.I)
# The most lines a file's fences may hold together: tables aligned by hand, never a whole
# file. The bound is on the sum, so splitting a file into fences of 60 lines gains nothing.
FENCED_LINES = 60
REPLACEMENT = re.compile(rb"<replacement offset='([0-9]+)' length='([0-9]+)'>")
# The conditions under which clang-format formats nothing, taking the code for never compiled:
# an #if whose first word is 0 or false (whatever follows it, `0 || 1` too), an #ifdef SWIG.
SKIPPED_CONDITION = re.compile(rb"^([ \t]*#[ \t]*if[ \t]+)(0|false)(?![\w.'])|^([ \t]*#[ \t]*ifdef[ \t]+)(SWIG)(?!\w)", re.M)


def judged(text):
    """The text with each skipped condition's first word renamed, letter for letter, to a name
    clang-format does not know: the code under it is formatted as any other."""
    return SKIPPED_CONDITION.sub(lambda m: (m.group(1) or m.group(3)) + b"_" * len(m.group(2) or m.group(4)), text)


def refuse(why, result=None):
    """Ends the check with one sentence (and the tool's first line of complaint)."""
    said = (result.stderr or b"").decode(errors="replace").strip().splitlines() if result is not None else []
    print(f"[format] {why}" + (f": {said[0]}" if said else ""), file=sys.stderr)
    sys.exit(1)


def run(argv, what, **kwargs):
    try:
        result = subprocess.run(argv, capture_output=True, **kwargs)
    except OSError as e:
        refuse(f"{what} could not start ({e.strerror})")
    if result.returncode != 0:
        refuse(f"{what} failed", result)
    return result


def tabbed(text):
    """The text with a tab put before each line, and where each line's tab is."""
    lines = (text[:-1] if text.endswith(b"\n") else text).split(b"\n")
    starts, at = [], 0
    for line in lines:
        starts.append(at)
        at += len(line) + 2
    return b"\n".join(b"\t" + line for line in lines) + (b"\n" if text.endswith(b"\n") else b""), starts


def lines_touched(xml, starts):
    """The lines (from 1) whose leading tab lies in one of clang-format's replacements."""
    touched = set()
    for offset, length in REPLACEMENT.findall(xml):
        first, end = int(offset), int(offset) + int(length)
        for i in range(bisect.bisect_left(starts, first), bisect.bisect_left(starts, end)):
            touched.add(i + 1)
    return touched


def fences(starts, formatting, unfenced):
    """[(line of the fence's opening, lines held)] of each run of lines clang-format holds off the format.

    A line is held when clang-format keeps the tab put before it in the file as it is and
    removes it once no comment can turn the format off (every "clang-format" renamed): the
    fences are where clang-format itself honours them, after code on a line too, and a comment
    it does not read as a fence fences nothing. A run ends at the next line clang-format
    formats, so the lines it never reformats inside a fence (a block comment's, a raw
    string's) count with it.
    """
    out, opened = [], None
    for line in range(1, len(starts) + 1):
        if line in formatting:
            if opened is not None:
                out.append((max(opened - 1, 1), line - opened))
            opened = None
        elif opened is None and line in unfenced:
            opened = line
    if opened is not None:
        out.append((max(opened - 1, 1), len(starts) + 1 - opened))
    return out


def replacements(paths, cwd):
    """clang-format's replacements for each file, as its XML, in the order of paths."""
    xml = []
    for start in range(0, len(paths), 500):
        said = run([tool, "--output-replacements-xml", *paths[start:start + 500]],
                   f"{tool}, reading .clang-format and formatting the scratch copies", cwd=cwd).stdout
        xml += [part for part in said.split(b"<?xml") if part.strip()]
    return xml


listed = run(["git", "ls-files", "-z", "--cached"], "listing the tree's files with git").stdout
files = [f for f in (n.decode(errors="surrogateescape") for n in listed.split(b"\0") if n)
         if source.search(f) and os.path.isfile(f)]
probe = b"int  vantelo_format_probe ;"
with tempfile.TemporaryDirectory() as tmp:
    shutil.copy(".clang-format", tmp)
    for folder in ("as_is", "probed", "tabbed", "unfenced"):
        os.makedirs(os.path.join(tmp, folder))
    copies, probed, texts = [], [], []
    for i, f in enumerate(files):
        text = judged(pathlib.Path(f).read_bytes())
        texts.append(text)
        name = f"{i}{os.path.splitext(f)[1]}"
        pathlib.Path(tmp, "as_is", name).write_bytes(text)
        # Only a file that names clang-format can turn it off.
        if b"clang-format" in text:
            pathlib.Path(tmp, "probed", name).write_bytes(text + b"\n" + probe + b"\n")
            tabs, starts = tabbed(text)
            pathlib.Path(tmp, "tabbed", name).write_bytes(tabs)
            pathlib.Path(tmp, "unfenced", name).write_bytes(tabs.replace(b"clang-format", b"clang-formax"))
            probed.append((f, name, starts))
        copies.append(name)
    fenced = []
    names = [name for _, name, _ in probed]
    as_tabbed = replacements([f"tabbed/{name}" for name in names], tmp)
    as_unfenced = replacements([f"unfenced/{name}" for name in names], tmp)
    for (f, _, starts), formatting, unfenced in zip(probed, as_tabbed, as_unfenced):
        held = fences(starts, lines_touched(formatting, starts), lines_touched(unfenced, starts))
        if sum(n for _, n in held) > FENCED_LINES:
            fenced.append((f, held))
    args = [f"as_is/{name}" for name in copies] + [f"probed/{name}" for _, name, _ in probed]
    for start in range(0, len(args), 500):
        run([tool, "-i", *args[start:start + 500]], f"{tool}, reading .clang-format and formatting the scratch copies",
            cwd=tmp)
    drifted = [f for f, name, text in zip(files, copies, texts)
               if pathlib.Path(tmp, "as_is", name).read_bytes() != text]
    left_off = [f for f, name, _ in probed
                if pathlib.Path(tmp, "probed", name).read_bytes().rstrip(b"\n").endswith(b"\n" + probe)]

if mode == "--list":
    print("\n".join(drifted), end="\n" if drifted else "")
    sys.exit(0)
for f in left_off:
    print(f"[format] {f} leaves the format off at its end: clang-format reads no \"// clang-format on\" "
          "after its last \"// clang-format off\"", file=sys.stderr)
for f, held in fenced:
    split = f" in {len(held)} fences" if len(held) > 1 else ""
    print(f"[format] {f}:{held[0][0]} fences {sum(n for _, n in held)} lines off the format{split}, more than the "
          f"{FENCED_LINES} a file's tables aligned by hand may take together: fence the tables alone", file=sys.stderr)
for f in drifted:
    print(f"[format] {f} does not follow .clang-format ({tool} -i '{f}' shows the change)", file=sys.stderr)
print(f"[format] {len(files)} files checked with {tool}, {len(drifted)} off the format, "
      f"{len(left_off)} left with the format off, {len(fenced)} fencing over {FENCED_LINES} lines")
sys.exit(1 if failed or drifted or left_off or fenced else 0)
PY
