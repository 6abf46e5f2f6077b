#!/usr/bin/env bash
# Fails when a C++ file of the tree drifts from .clang-format, read by Debian 12's
# clang-format 14 (another version formats some constructs differently, so it is refused).
# Every file is checked, whatever the change that touched it: a merge brings its lines under
# the same check as a commit. Tables aligned by hand are fenced with "// clang-format off"
# and "// clang-format on" in the same file. The check cannot be switched off from inside the
# tree: a second .clang-format (one with DisableFormat, say), a top one that disables the
# format, or a fence that is never closed fails it.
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
if grep -qiE '^[[:space:]]*DisableFormat:[[:space:]]*true' .clang-format; then
  echo "[format] .clang-format disables the format" >&2
  failed=1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')

# A fence left open keeps the rest of its file out of the check.
mapfile -t open < <(printf '%s\0' "${files[@]}" | xargs -0 awk '
  FNR == 1 { if (prev != "" && off) print prev ":" offline; off = 0; prev = FILENAME }
  /(\/\/|\/\*)[[:space:]]*clang-format[[:space:]]+off/ { if (!off) offline = FNR; off = 1 }
  /(\/\/|\/\*)[[:space:]]*clang-format[[:space:]]+on/ { off = 0 }
  END { if (prev != "" && off) print prev ":" offline }')
for f in "${open[@]}"; do
  echo "[format] $f turns the format off and never on again" >&2
  failed=1
done

# One clang-format run over the whole tree: it names each file it would change.
mapfile -t drifted < <(printf '%s\0' "${files[@]}" | xargs -0 "$tool" --dry-run 2>&1 \
  | sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${drifted[@]}"
  exit 0
fi
for f in "${drifted[@]}"; do
  echo "[format] $f does not follow .clang-format ($tool -i $f shows the change)" >&2
done
echo "[format] ${#files[@]} files checked with $tool, ${#drifted[@]} off the format, ${#open[@]} fences left open"
[ "$failed" -eq 0 ] && [ "${#drifted[@]}" -eq 0 ]
