#!/usr/bin/env bash
# Runs every fuzz target (libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer)
# for the given seconds each, default 60:
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Needs clang; without it nothing can run and the script fails. The seed corpora are made afresh by
# sox, lame and the program's own writers; what a target adds is kept in
# <build>/fuzz/corpus/<target>, a crashing input in <build>/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
BUILD_DIR=${VANTELO_SANITIZE_BUILD_DIR:-build-sanitize}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "[fuzz] clang is not installed: the fuzz targets cannot be built" >&2
  exit 1
fi
bash scripts/sanitize.sh build

out="$BUILD_DIR/fuzz"
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/fuzz_load" "$out/findings"
"$BUILD_DIR/tests/fuzz/fuzz_seeds" "$seeds"

# Short files of every format, each behind the selector byte of its extension (the
# order of the load target's list: wav aiff flac ogg mp3 m4a).
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
selector=0
for ext in wav aiff flac ogg; do
  for ch in 1 2; do
    sox -n -r 8000 -c "$ch" "$tmp/s.$ext" synth 0.05 sine 440 vol 0.5
    { printf "\\$(printf '%03o' "$selector")"; cat "$tmp/s.$ext"; } >"$seeds/fuzz_load/$ext-$ch"
  done
  selector=$((selector + 1))
done
sox -n -r 44100 -c 2 -b 16 "$tmp/m.wav" synth 0.1 sine 440 vol 0.5
for mode in "-b 32" "-V 9"; do
  # shellcheck disable=SC2086
  lame --quiet $mode "$tmp/m.wav" "$tmp/m.mp3"
  { printf '\004'; cat "$tmp/m.mp3"; } >"$seeds/fuzz_load/mp3${mode// /}"
done
# MPEG-4 audio: AAC (mono and stereo, the moov box before and after the samples) and ALAC.
for ch in 1 2; do
  sox -n -r 8000 -c "$ch" -b 16 "$tmp/a.wav" synth 0.05 sine 440 vol 0.5
  for layout in "" "-movflags +faststart"; do
    # shellcheck disable=SC2086
    ffmpeg -nostdin -v error -y -i "$tmp/a.wav" -c:a aac $layout "$tmp/a.m4a"
    { printf '\005'; cat "$tmp/a.m4a"; } >"$seeds/fuzz_load/m4a-$ch${layout:+-faststart}"
  done
done
ffmpeg -nostdin -v error -y -i "$tmp/m.wav" -c:a alac "$tmp/m.m4a"
{ printf '\005'; cat "$tmp/m.m4a"; } >"$seeds/fuzz_load/m4a-alac"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_load fuzz_chain_code fuzz_chain_json fuzz_config)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0}
# A target runs on one core: as many run side by side as there are cores to run them (nproc
# honours taskset), each still for the full time.
jobs=$(nproc)
fuzz_one() {
  local t=$1 status=0
  mkdir -p "$out/corpus/$t"
  "$BUILD_DIR/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$out/findings/$t-" -print_final_stats=1 \
    "$out/corpus/$t" "$seeds/$t" >"$out/$t.log" 2>&1 || status=$?
  echo "$status" >"$out/$t.status"
}
for t in "${targets[@]}"; do
  rm -f "$out/$t.status"
  while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$t" &
done
wait
failed=0
for t in "${targets[@]}"; do
  log="$out/$t.log"
  if [ "$(cat "$out/$t.status" 2>/dev/null)" = 0 ]; then
    echo "[fuzz] $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds}s, no finding"
  else
    echo "[fuzz] $t FAILED; the end of its log ($log):" >&2
    tail -n 60 "$log" >&2
    failed=1
  fi
done
exit $failed
