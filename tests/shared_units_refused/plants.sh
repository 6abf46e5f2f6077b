#!/usr/bin/env bash
# No file of ours compiles in a unit of several files (cmake/compile_alone.cmake), so no file's
# own names can rebind what another's mean. Three parts:
#  - the units the build folder given would compile hold only the C++ Qt writes for the views;
#  - a unity build planted in scratch copies of the tree by each route CMake offers (the cache,
#    a toolchain or project include, the variable in a CMake list, the property on a target,
#    set late by a deferred call, or by one it defers in turn, or inherited from its folder) is
#    refused with a sentence that names each planted target, and a folder property CMake does
#    not pass on leaves every file alone;
#  - each planted rebinding (rebinding/) changes what its reader prints when the two files
#    share a unit, and not when each compiles alone, as every file of the tree does.
#   tests/shared_units_refused/plants.sh SOURCE_ROOT BUILD_DIR
# CXX names the compiler and VANTELO_QT_INCLUDES Qt Core's include folders (colon-separated).
set -uo pipefail
root=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
miss() {
  echo "[shared units] $1: MISSED" >&2
  [ $# -gt 1 ] && echo "$2" >&2
  failed=1
}

# Each file of ours a unit that the build folder's plan compiles includes (Qt's QML C++ and
# type registrations are Qt's own), one "unit: file" line each.
units() {
  grep -oE '(^| )/[^ ]*/Unity/unity_[^ ]*\.(cxx|c)( |$)' "$1/build.ninja" | tr -d ' ' | sort -u
}
units_of_ours() {
  units "$1" | while read -r unit; do
    sed -n 's/^#include "\(.*\)"$/\1/p' "$unit" | grep -v -e '/\.rcc/qmlcache/' -e '_qmltyperegistrations\.cpp$' |
      sed "s|^|$unit: |"
  done
}
ours=$(units_of_ours "$build")
if [ -n "$ours" ]; then
  miss "this build compiles files of ours in shared units" "$ours"
else
  echo "[shared units] this build: $(units "$build" | wc -l) units, all of Qt's QML C++"
fi

# Scratch copies of the tree (what git tracks or would add), configured side by side.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - 2>/dev/null) |
  (mkdir -p "$scratch/tree" && tar -xf - -C "$scratch/tree")
copy() { cp -r "$scratch/tree" "$scratch/$1"; }
configure() {
  local name=$1
  shift
  cmake -S "$scratch/$name" -B "$scratch/$name/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="${CXX:-c++}" -DVANTELO_BUILD_BENCH=ON "$@" >"$scratch/$name.log" 2>&1
  echo $? >"$scratch/$name.rc"
}
# "refused PLANT TARGET...": the configuration failed, with one sentence naming each target.
refused() {
  local name=$1 said
  shift
  said=$(tr -s ' \n' '  ' <"$scratch/$name.log")
  if [ "$(cat "$scratch/$name.rc")" = 0 ]; then
    miss "$name configured" "$(tail -5 "$scratch/$name.log")"
    return
  fi
  for target in "$@"; do
    if ! grep -qF "$target" <<<"$said"; then
      miss "$name: the refusal does not name '$target'" "$said"
      return
    fi
  done
  echo "[shared units] $name refused: $(grep -o '\[Vantelo\][^(]*' <<<"$said" | head -1)..."
}

for name in cache toolchain project_include in_lists folder_property; do copy "$name" & done
wait
echo 'set(CMAKE_UNITY_BUILD ON)' >"$scratch/unity.cmake"
# Every route a CMake list offers, each on targets of its own: a property on the engine, the
# application library, the controller, the program, a test program and a benchmark; one file
# of ours let into the window library's units; the variable at the top of a folder; a property
# set by a call deferred to the end of the tree, after every folder, and one deferred again from
# there, after the check was queued; a property inherited from
# a folder once made inheritable.
t=$scratch/in_lists
echo 'set_target_properties(vantelo_engine PROPERTIES UNITY_BUILD ON)' >>"$t/engine/CMakeLists.txt"
echo 'cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL set_target_properties vantelo_juce PROPERTIES UNITY_BUILD ON)' \
  >>"$t/engine/CMakeLists.txt"
# A deferred call that defers its own: it runs after the check was first queued.
echo 'cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL cmake_language DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL set_target_properties ui_tests PROPERTIES UNITY_BUILD ON)' \
  >>"$t/tests/ui/CMakeLists.txt"
echo 'set_property(TARGET vantelo_app_lib PROPERTY UNITY_BUILD ON)' >>"$t/app/CMakeLists.txt"
echo 'set_source_files_properties(main_window.cpp TARGET_DIRECTORY vantelo_ui_lib PROPERTIES SKIP_UNITY_BUILD_INCLUSION OFF)' \
  >>"$t/ui/CMakeLists.txt"
echo 'set_target_properties(vantelo_controller PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)' \
  >>"$t/program/controller/CMakeLists.txt"
echo 'set_target_properties(vantelo PROPERTIES UNITY_BUILD ON)' >>"$t/program/CMakeLists.txt"
echo 'set_target_properties(engine_tests PROPERTIES UNITY_BUILD ON)' >>"$t/tests/engine/CMakeLists.txt"
echo 'set_target_properties(bench_mastering PROPERTIES UNITY_BUILD ON)' >>"$t/bench/CMakeLists.txt"
sed -i '1i set(CMAKE_UNITY_BUILD ON)' "$t/tests/controller/CMakeLists.txt"
sed -i '1i define_property(TARGET PROPERTY UNITY_BUILD INHERITED)\nset_property(DIRECTORY PROPERTY UNITY_BUILD ON)' \
  "$t/tests/app/CMakeLists.txt"
# A folder's property that CMake passes on to no target (the engine's folder: the engine alone
# is configured, which is quicker).
echo 'set_property(DIRECTORY PROPERTY UNITY_BUILD ON)' >>"$scratch/folder_property/engine/CMakeLists.txt"

configure cache -DCMAKE_UNITY_BUILD=ON &
configure toolchain -DCMAKE_TOOLCHAIN_FILE="$scratch/unity.cmake" &
configure project_include -DCMAKE_PROJECT_INCLUDE="$scratch/unity.cmake" &
configure in_lists &
configure folder_property -DVANTELO_BUILD_APP=OFF &
wait
refused cache "CMAKE_UNITY_BUILD is on"
refused toolchain "CMAKE_UNITY_BUILD is on"
refused project_include "CMAKE_UNITY_BUILD is on"
refused in_lists "vantelo_juce (" "vantelo_engine (" "vantelo_app_lib (" "ui/main_window.cpp)" \
  "vantelo_controller (" "vantelo (" "engine_tests (" "bench_mastering (" "controller_tests (" "app_tests (" "ui_tests ("
if [ "$(cat "$scratch/folder_property.rc")" != 0 ]; then
  miss "a folder's property: the tree did not configure" "$(tail -5 "$scratch/folder_property.log")"
elif ours=$(units_of_ours "$scratch/folder_property/build") && [ -n "$ours" ]; then
  miss "a folder's property: files of ours in shared units" "$ours"
else
  echo "[shared units] a folder's property configured, every file of ours alone"
fi

# Each planted pair in one file: the neighbour (PLANT_NEIGHBOUR) and the reader, which prints
# a value; its first line says what it prints alone and in one unit.
IFS=: read -ra qt <<<"${VANTELO_QT_INCLUDES:-}"
flags=(-std=c++20 -O1 -fPIC -DQT_NO_VERSION_TAGGING -Wall -Wextra -Wpedantic -Wshadow -I"$here/rebinding" "${qt[@]/#/-I}")
plant() {
  local src=$1 out=$scratch/plants/$(basename "$1" .cpp)
  mkdir -p "$out"
  printf '#define PLANT_NEIGHBOUR\n#include "%s"\n#undef PLANT_NEIGHBOUR\n#include "%s"\n' "$src" "$src" >"$out/unit.cpp"
  {
    "${CXX:-c++}" "${flags[@]}" -DPLANT_NEIGHBOUR -c "$src" -o "$out/neighbour.o" &&
      "${CXX:-c++}" "${flags[@]}" -c "$src" -o "$out/reader.o" &&
      "${CXX:-c++}" "$out/neighbour.o" "$out/reader.o" -o "$out/alone" &&
      "${CXX:-c++}" "${flags[@]}" "$out/unit.cpp" -o "$out/unit" &&
      echo "$("$out/alone") $("$out/unit")" >"$out/printed"
  } >"$out/log" 2>&1
}
for src in "$here"/rebinding/*.cpp; do plant "$src" & done
wait
for src in "$here"/rebinding/*.cpp; do
  name=$(basename "$src" .cpp)
  read -r alone unit <<<"$(sed -n '1s|^// alone \([^,]*\), one unit \([^:]*\):.*|\1 \2|p' "$src")"
  printed=$(cat "$scratch/plants/$name/printed" 2>/dev/null)
  if [ "$printed" != "$alone $unit" ] || [ "$alone" = "$unit" ]; then
    miss "$name: printed '$printed' (alone, one unit), wanted '$alone $unit'" "$(cat "$scratch/plants/$name/log")"
  else
    echo "[shared units] $name: $alone alone, $unit in one unit"
  fi
done
exit $failed
