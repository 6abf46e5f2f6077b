#!/usr/bin/env bash
# The build with every file compiled alone (-DVANTELO_SHARED_UNITS=OFF), which the README
# offers beside the default one that compiles several files to a unit, judged by what it does:
#   - the libraries (engine, app, window, controller) and the render probe build, so a file
#     that compiles only because a neighbour in its unit included a header for it fails here;
#   - the render probe (bench/render_probe.cpp) prints the same fingerprints from both builds.
#     Two files in one unit can change what runs without a name the check of
#     tests/shared_unit_names_check.py knows (a macro, a pragma, an overload that wins): then
#     the samples, and so the fingerprints, differ between the builds, whatever its form.
#   scripts/separate-units.sh   builds build-separate/, builds the probe in build/ if needed,
#                               runs both and compares
# Both builds use the same compiler (the default one, as scripts/setup.sh configures).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${VANTELO_JOBS:-$(nproc)}
SHARED_DIR=${VANTELO_BUILD_DIR:-build}
SEPARATE_DIR=${VANTELO_SEPARATE_BUILD_DIR:-build-separate}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
werror=OFF
[ -z "${VANTELO_WERROR:-}" ] || werror=ON

if [ ! -f "$SHARED_DIR/build.ninja" ]; then
  cmake -S . -B "$SHARED_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_WERROR="$werror" >/dev/null
fi
cmake --build "$SHARED_DIR" -j "$JOBS" --target bench_render_probe
if grep -qxF 'VANTELO_SHARED_UNITS:BOOL=OFF' "$SHARED_DIR/CMakeCache.txt"; then
  echo "[separate] $SHARED_DIR compiles every file alone: there is no shared build to compare with" >&2
  exit 1
fi
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$SHARED_DIR/CMakeCache.txt")
# JUCE is not ours and does not change with the units: the shared build's library is linked.
juce=$(sed -n 's/^VANTELO_JUCE_LIBRARY:FILEPATH=//p' "$SHARED_DIR/CMakeCache.txt")
[ -n "$juce" ] || juce="$(cd "$SHARED_DIR" && pwd)/libvantelo_juce.a"
cmake -S . -B "$SEPARATE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" "${launcher[@]}" \
  -DVANTELO_JUCE_LIBRARY="$juce" -DVANTELO_SHARED_UNITS=OFF -DVANTELO_WERROR="$werror" \
  >/dev/null
cmake --build "$SEPARATE_DIR" -j "$JOBS" \
  --target vantelo_engine vantelo_app_lib vantelo_ui_lib vantelo_controller bench_render_probe

inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
# The probe's diagnostics (every stage's line) are shown only when a run fails.
shared_out="$inputs/shared.txt"
separate_out="$inputs/separate.txt"
for run in "$SHARED_DIR:$shared_out" "$SEPARATE_DIR:$separate_out"; do
  if ! "${run%%:*}/bench/bench_render_probe" "$inputs" >"${run#*:}" 2>"$inputs/probe.err"; then
    tail -n 40 "$inputs/probe.err" >&2
    echo "[separate] the render probe of ${run%%:*} failed" >&2
    exit 1
  fi
done
if ! diff -u --label "shared units ($SHARED_DIR)" --label "every file alone ($SEPARATE_DIR)" \
  "$shared_out" "$separate_out" >&2; then
  echo "[separate] the render probe's fingerprints differ: compiled in shared units the engine does not do what its files do alone" >&2
  exit 1
fi
echo "[separate] every file alone builds the libraries and the probe, and the probe's $(grep -cE '^[0-9]' "$shared_out") rows of fingerprints are the same bits"
