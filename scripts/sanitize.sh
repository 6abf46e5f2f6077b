#!/usr/bin/env bash
# The engine and app tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of their own (the UI tests stay in the plain build):
#   scripts/sanitize.sh build   configures and builds the test programs (and, when clang
#                               is installed, the fuzz targets of scripts/fuzz.sh)
#   scripts/sanitize.sh test    builds, then runs the tests, each in a process of its own as
#                               in the plain build, and the isolation plants; those that
#                               limit the address space (label address_space) cannot run
#                               beside the sanitizers' shadow memory and are left out
#   scripts/sanitize.sh threads the controller tests (most of the program's threads: the
#                               generation, input, settings and backdrop workers) and the
#                               isolation plants under ThreadSanitizer, in build-tsan; that build makes every
#                               target (the program, the test programs, the benchmarks and
#                               the screenshot tool) but the engine's and app's test
#                               programs, which the sanitizer build compiles with clang: the
#                               two builds compile all the tree as gcc's plain build does
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}
JOBS=${VANTELO_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# VANTELO_WERROR=1 (the CI) makes every warning of these builds an error too (clang warns
# where gcc does not); it is always passed on, so a folder configured either way follows it.
werror=OFF
[ -z "${VANTELO_WERROR:-}" ] || werror=ON
# JUCE stays uninstrumented: link the plain build's library when there is one.
juce=()
plain=${VANTELO_BUILD_DIR:-build}
if [ -f "$plain/libvantelo_juce.a" ]; then
  juce=(-DVANTELO_JUCE_LIBRARY="$(cd "$plain" && pwd)/libvantelo_juce.a")
fi

if [ "$mode" = threads ]; then
  TSAN_DIR=${VANTELO_TSAN_BUILD_DIR:-build-tsan}
  # clang's ThreadSanitizer when it is installed (CI installs it for the fuzzing).
  tsan_compilers=()
  if command -v clang++ >/dev/null 2>&1 && command -v clang >/dev/null 2>&1; then
    tsan_compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
  cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${tsan_compilers[@]}" "${juce[@]}" "${launcher[@]}" \
    -DVANTELO_TSAN=ON -DVANTELO_BUILD_BENCH=ON -DVANTELO_WERROR="$werror" >/dev/null
  cmake --build "$TSAN_DIR" -j "$JOBS"
  # Qt's own libraries are not instrumented: what they synchronise inside (queued
  # signals, posted events) is declared in the suppressions, each with its reason.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizer/tsan.supp}
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  ctest --test-dir "$TSAN_DIR" --output-on-failure -j "$JOBS" -L '^(controller_tests|isolation_plants)$'
  exit 0
fi
BUILD_DIR=${VANTELO_SANITIZE_BUILD_DIR:-build-sanitize}

compilers=()
fuzz=OFF
if command -v clang++ >/dev/null 2>&1 && command -v clang >/dev/null 2>&1; then
  # One clang build serves both: the tests and libFuzzer's targets.
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fuzz=ON
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${compilers[@]}" "${juce[@]}" "${launcher[@]}" \
  -DVANTELO_SANITIZE=ON -DVANTELO_FUZZ="$fuzz" -DVANTELO_BUILD_BENCH=OFF -DVANTELO_WERROR="$werror" >/dev/null
targets=(engine_tests app_tests isolation_plants)
if [ "$fuzz" = ON ]; then
  targets+=(fuzz_load fuzz_chain_code fuzz_chain_json fuzz_config fuzz_seeds)
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"

[ "$mode" = build ] && exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -L '^(engine_tests|app_tests|isolation_plants)$' -LE '^address_space$'
