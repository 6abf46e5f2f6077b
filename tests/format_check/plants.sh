#!/usr/bin/env bash
# Runs scripts/check-format.sh on scratch trees, each with one fault planted, and expects each
# refused with a "[format]" sentence that names it (never a traceback), and the clean tree and
# fences at their bound passed.
#   tests/format_check/plants.sh SOURCE_ROOT
set -uo pipefail
root=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# A tree of one formatted file (the engine's object, 400 lines) and the project's style.
tree() {
  rm -rf "$scratch/t" && mkdir -p "$scratch/t/scripts" "$scratch/t/src"
  cp "$root/scripts/check-format.sh" "$scratch/t/scripts/"
  cp "$root/.clang-format" "$scratch/t/"
  cp "$root/engine/object/engine.cpp" "$scratch/t/src/engine.cpp"
}
# A fence of n lines of hand-aligned constants, opened and closed by the lines given (the
# plain comments on lines of their own unless told).
fence() {
  echo "${2:-// clang-format off}"
  for ((i = 0; i < $1; ++i)); do echo "constexpr int kTable$i    =  $i;"; done
  echo "${3:-// clang-format on}"
}
expect() {
  local what=$1 status=$2 said=$3
  git -C "$scratch/t" init -q && git -C "$scratch/t" add -A
  local out code
  out=$(bash "$scratch/t/scripts/check-format.sh" 2>&1)
  code=$?
  local stray
  stray=$(grep -v '^\[format\]' <<<"$out" || true)
  if [ "$code" != "$status" ] || ! grep -qE "$said" <<<"$out" || [ -n "$stray" ]; then
    echo "[format plants] $what: MISSED (exit $code, wanted $status and a sentence matching '$said'):" >&2
    echo "$out" >&2
    failed=1
  else
    echo "[format plants] $what: $(grep -E "$said" <<<"$out" | head -1)"
  fi
}

tree
expect "a formatted tree" 0 "1 files checked.* 0 off the format"
tree
{ echo "// clang-format off"; cat "$root/engine/object/engine.cpp"; echo "// clang-format on"; } >"$scratch/t/src/engine.cpp"
expect "a file fenced from top to bottom" 1 "src/engine.cpp:1 fences [0-9]+ lines off the format, more than the 60"
tree
fence 60 >>"$scratch/t/src/engine.cpp"
expect "a table of 60 lines fenced" 0 "0 fencing over 60 lines"
tree
fence 61 >>"$scratch/t/src/engine.cpp"
expect "a table of 61 lines fenced" 1 "fences 61 lines off the format"
# The bound is on a file's fenced lines together: tables split between fences count as one.
tree
{ fence 30; fence 30; } >>"$scratch/t/src/engine.cpp"
expect "two tables of 30 lines fenced" 0 "0 fencing over 60 lines"
tree
{ fence 30; fence 31; } >>"$scratch/t/src/engine.cpp"
expect "tables of 30 and 31 lines fenced" 1 "src/engine.cpp:[0-9]+ fences 61 lines off the format in 2 fences"
tree
for _ in 1 2 3 4; do fence 60; done >>"$scratch/t/src/engine.cpp"
expect "four tables of 60 lines fenced back to back" 1 "fences 240 lines off the format in 4 fences, more than the 60"
# Fences are where clang-format honours them, not where a line starts with the comment: one
# opened after code on its line holds what follows it, a block comment's too, and a comment
# clang-format does not read as a fence (anything after "off" but the end of the comment)
# holds nothing, so the lines after it must be formatted and count for no fence.
tree
# The planted fences after code start on the line after the engine file's own last line.
after=$(($(wc -l <"$root/engine/object/engine.cpp") + 1))
fence 240 "int kBeforeTheTable = 0; // clang-format off" >>"$scratch/t/src/engine.cpp"
expect "240 lines fenced after code on the fence's line" 1 "src/engine.cpp:$after fences 240 lines off the format, more than the 60"
tree
fence 61 "int kBeforeTheTable = 0; /* clang-format off */" "/* clang-format on */" >>"$scratch/t/src/engine.cpp"
expect "61 lines fenced by block comments after code" 1 "src/engine.cpp:$after fences 61 lines off the format, more than"
tree
fence 59 "int kBeforeTheTable = 0; // clang-format off" "int kAfterTheTable    = 0; // clang-format on" >>"$scratch/t/src/engine.cpp"
expect "59 lines fenced and a closing line of code held too" 0 "0 fencing over 60 lines"
tree
fence 60 "int kBeforeTheTable = 0; // clang-format off" "int kAfterTheTable    = 0; // clang-format on" >>"$scratch/t/src/engine.cpp"
expect "60 lines fenced and a closing line of code held too" 1 "src/engine.cpp:$after fences 61 lines off the format"
tree
{
  echo "// clang-format off: a comment clang-format does not read as a fence"
  for ((i = 0; i < 61; ++i)); do echo "constexpr int kTable$i = $i;"; done
  echo "// clang-format on"
} >>"$scratch/t/src/engine.cpp"
expect "61 formatted lines after a comment that is not a fence" 0 "0 off the format, 0 left with the format off, 0 fencing"
tree
{
  echo "// clang-format off"
  echo 'const char* const kText = R"('
  for ((i = 0; i < 60; ++i)); do echo "line $i"; done
  echo ')";'
  echo "// clang-format on"
} >>"$scratch/t/src/engine.cpp"
expect "a raw string of 62 lines fenced" 1 "src/engine.cpp:$after fences 62 lines off the format"
# Code under a condition clang-format takes for never compiled is built by the compiler when the
# condition holds (`#if 0 || 1`), so it is judged as any other; formatted, it passes.
for condition in "#if 0 || 1" "#if false || 1" "#ifdef SWIG"; do
  tree
  printf '%s\nint   kLive  =  1 ;\n#endif\n' "$condition" >>"$scratch/t/src/engine.cpp"
  expect "code off the format under $condition" 1 "src/engine.cpp does not follow .clang-format"
done
tree
printf '#if 0 || 1\nint kLive = 1;\n#endif\n' >>"$scratch/t/src/engine.cpp"
expect "formatted code under #if 0 || 1" 0 "1 files checked.* 0 off the format"
tree
echo "DisableFormat: 1" >>"$scratch/t/.clang-format"
expect "DisableFormat: 1 at the top" 1 "sets DisableFormat to something other than false"
tree
sed -i 's/^ColumnLimit:.*/ColumnLimit: wide/' "$scratch/t/.clang-format"
expect "a style clang-format cannot read" 1 "reading .clang-format and formatting the scratch copies failed: .*clang-format"
tree
printf 'DisableFormat: true\n' >"$scratch/t/src/.clang-format"
expect "a folder's own style" 1 "src/.clang-format overrides .clang-format"
exit $failed
