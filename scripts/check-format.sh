#!/usr/bin/env bash
# Fails when C++ code drifts from .clang-format, in two ways:
# - the lines a change touches, in any file: against the merge base with the main line when
#   the branch has commits of its own, else against the previous commit (the main line's own
#   last change, a merge included). A clone that holds a single commit has nothing to compare
#   with; the check says so and the whole-file check below stands alone. VANTELO_FORMAT_BASE
#   names another base. Uncommitted changes count as touched.
# - whole files: every file outside scripts/format-pending.txt must follow the format. The
#   list names files written before the format was agreed; a listed file that already
#   follows it fails, so the list can only shrink (format a file whole when a change touches
#   it and the diff is small, and take it off).
# Tables aligned by hand are fenced with "// clang-format off" and "// clang-format on".
#   scripts/check-format.sh          check
#   scripts/check-format.sh --list   print the files that do not follow the format
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "[format] clang-format is not installed" >&2
  exit 1
fi
pending=scripts/format-pending.txt

# One clang-format run over the whole tree: it names each file it would change.
unformatted() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run 2>&1 \
    | sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u
}

if [ "${1:-}" = --list ]; then
  unformatted
  exit 0
fi

# The base that the touched lines are measured from (empty: none to be had).
touched_base() {
  if [ -n "${VANTELO_FORMAT_BASE:-}" ]; then
    git rev-parse --verify -q "${VANTELO_FORMAT_BASE}^{commit}" || {
      echo "[format] VANTELO_FORMAT_BASE=$VANTELO_FORMAT_BASE names no commit" >&2
      return 1
    }
    return 0
  fi
  local head ref base
  head=$(git rev-parse HEAD)
  for ref in main origin/main; do
    if base=$(git merge-base HEAD "$ref" 2>/dev/null) && [ "$base" != "$head" ]; then
      echo "$base"
      return 0
    fi
  done
  git rev-parse --verify -q 'HEAD~1^{commit}' || true
}

failed=0
base=$(touched_base) || failed=1
if [ -n "$base" ]; then
  # git clang-format prints a diff of the touched lines it would change, or a line saying
  # that there is nothing to change.
  touched=$(git clang-format --diff --extensions cpp,h "$base" -- 2>&1) || true
  if grep -q '^diff ' <<<"$touched"; then
    printf '%s\n' "$touched" >&2
    echo "[format] lines touched since ${base:0:12} do not follow .clang-format (git clang-format $base formats them)" >&2
    failed=1
  else
    echo "[format] lines touched since ${base:0:12} follow the format"
  fi
elif [ "$failed" = 0 ]; then
  echo "[format] a single commit and no VANTELO_FORMAT_BASE: no touched lines to check"
fi

declare -A drifted=() skip=()
while read -r f; do drifted[$f]=1; done < <(unformatted)

while read -r f; do
  [ -n "$f" ] || continue
  skip[$f]=1
  if [ ! -f "$f" ]; then
    echo "[format] $pending names $f, which is gone: take it off the list" >&2
    failed=1
  elif [ -z "${drifted[$f]:-}" ]; then
    echo "[format] $f now follows the format: take it off $pending" >&2
    failed=1
  fi
done < "$pending"

checked=0
while read -r f; do
  [ -z "${skip[$f]:-}" ] || continue
  checked=$((checked + 1))
  if [ -n "${drifted[$f]:-}" ]; then
    echo "[format] $f does not follow .clang-format (clang-format -i $f shows the change)" >&2
    failed=1
  fi
done < <(git ls-files '*.cpp' '*.h')
echo "[format] $checked files checked, ${#skip[@]} pending"
exit "$failed"
