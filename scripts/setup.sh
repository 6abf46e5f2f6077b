#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/setup.sh run   installs the packages, builds and starts the program
#   scripts/setup.sh test  installs the packages, builds and runs every test
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}
BUILD_DIR=${VANTELO_BUILD_DIR:-build}
JOBS=$(nproc)

bash scripts/install-deps.sh

# A build folder that is already configured for a Ninja release build is left as it is:
# configuring again takes many seconds, and the build step re-runs CMake by itself
# whenever a CMake list has changed.
configured() {
  local cache="$BUILD_DIR/CMakeCache.txt"
  [ -f "$BUILD_DIR/build.ninja" ] && [ -f "$cache" ] \
    && grep -qxF 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" \
    && grep -qxF 'CMAKE_BUILD_TYPE:STRING=Release' "$cache" \
    && grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$cache"
}
# VANTELO_WERROR=1 (the CI) makes every warning an error; it is always passed on, so a
# folder configured without it takes it.
if ! configured || [ -n "${VANTELO_WERROR:-}" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release ${VANTELO_WERROR:+-DVANTELO_WERROR=ON}
fi
cmake --build "$BUILD_DIR" -j "$JOBS"

case "$mode" in
  run)
    if [ -x "$BUILD_DIR/app/vantelo" ]; then
      exec "$BUILD_DIR/app/vantelo"
    fi
    echo "The desktop program was not built ($BUILD_DIR/app/vantelo is missing): is Qt 6 installed?" >&2
    exit 1
    ;;
  test)
    # Widgets render offscreen; tests that need an X server start their own Xvfb.
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
