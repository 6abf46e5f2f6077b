#!/usr/bin/env bash
# Fails when a C++ file that follows .clang-format drifts from it. Files written before the
# format was agreed are named in scripts/format-pending.txt and are skipped until one is
# reformatted whole; every other file, a new one included, is checked. A listed file that
# already follows the format fails too, so the list can only shrink. Tables aligned by hand
# are fenced with "// clang-format off" and "// clang-format on".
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

declare -A drifted=() skip=()
while read -r f; do drifted[$f]=1; done < <(unformatted)

failed=0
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
