#!/usr/bin/env bash
# Fails when a C++ file of the tree drifts from .clang-format (clang-format 14). Every file
# is checked, whatever the change that touched it: a merge brings its lines under the same
# check as a commit. Tables aligned by hand are fenced with "// clang-format off" and
# "// clang-format on".
#   scripts/check-format.sh          check
#   scripts/check-format.sh --list   print the files that do not follow the format
# clang-format -i FILE formats a file; git clang-format formats what a change touched.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "[format] clang-format is not installed" >&2
  exit 1
fi

# One clang-format run over the whole tree: it names each file it would change.
mapfile -t files < <(git ls-files '*.cpp' '*.h')
mapfile -t drifted < <(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run 2>&1 \
  | sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${drifted[@]}"
  exit 0
fi
for f in "${drifted[@]}"; do
  echo "[format] $f does not follow .clang-format (clang-format -i $f shows the change)" >&2
done
echo "[format] ${#files[@]} files checked, ${#drifted[@]} off the format"
[ "${#drifted[@]}" -eq 0 ]
