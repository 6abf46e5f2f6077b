#!/usr/bin/env bash
# The path a person takes: start the program, open a recording with Ctrl+O (a stand-in
# zenity answers with a short sox file), generate with Ctrl+Return, and find the result's
# 24-bit stereo WAV in the output folder while its card appears in the window.
# Usage: generate_result.sh PATH_TO_VANTELO   (runs itself under an X server of its own)
set -euo pipefail
APP=${1:?path to vantelo}
if [ -z "${VANTELO_E2E_INNER:-}" ]; then
  exec env VANTELO_E2E_INNER=1 bash "$(dirname "$0")/x_server.sh" 1400x900x24 bash "$0" "$APP"
fi

HERE=$(cd "$(dirname "$0")" && pwd)
S=$(mktemp -d /tmp/vantelo-e2e.XXXXXX)
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  rm -rf "$S"
}
trap cleanup EXIT
mkdir -p "$S/home" "$S/config" "$S/tmp" "$S/bin"
sox -n -r 48000 -c 2 "$S/voice.wav" synth 1.5 pluck 220 sine 330 gain -6
printf '#!/bin/sh\necho "%s"\n' "$S/voice.wav" > "$S/bin/zenity"
chmod +x "$S/bin/zenity"
OUT="$S/home/.local/share/vantelo"

cd "$(dirname "$APP")"
HOME="$S/home" XDG_CONFIG_HOME="$S/config" TMPDIR="$S/tmp" PATH="$S/bin:$PATH" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
  "$APP" > "$S/stdout.log" 2> "$S/stderr.log" &
APP_PID=$!

fail() { echo "FAIL: $*"; tail -20 "$S/stderr.log"; exit 1; }
. "$HERE/e2e_lib.sh"
WID=$(find_window '^Vantelo$' 60) || fail "no window"
wait_until 60 viewable "$WID" || fail "the window was never shown"
xdotool windowactivate "$WID" 2> /dev/null || true
xdotool mousemove 1000 600 click 1
import -window root "$S/before.png"

# Open until the recording has loaded: a press made while the splash still covers the window
# or before the keys are connected is lost, so press again rather than wait a fixed time.
loaded() { grep -q '^\[Vantelo:Input\]' "$S/stderr.log"; }
open_and_check() {
  loaded && return 0
  xdotool key ctrl+o
  sleep 1
  loaded
}
wait_until 90 open_and_check || fail "the recording was not loaded"
# Generate until a run starts (the input loads on a worker first); later presses are
# ignored while the run goes on, so press until the result's file is written (its name is
# held by an empty file until the save moves the finished file there).
saved_result() { find "$OUT" -maxdepth 1 -name '*.wav' -size +0 2> /dev/null | head -1; }
for _ in $(seq 1 90); do
  [ -n "$(saved_result)" ] && break
  xdotool key ctrl+Return
  sleep 2
done
WAV=$(saved_result)
[ -n "$WAV" ] || fail "no result file in $OUT"
[ "$(soxi -c "$WAV")" = 2 ] || fail "not stereo"
[ "$(soxi -b "$WAV")" = 24 ] || fail "not 24-bit"
LEN=$(soxi -D "$WAV")
awk -v l="$LEN" 'BEGIN { exit !(l > 170 && l < 190) }' || fail "length $LEN s, not the default 3 minutes"

# The card appears (fading in) in the left column below the input card: look again until
# it has, within a bound.
DIFF=""
card_shown() {
  import -window root "$S/after.png"
  DIFF=$(compare -metric AE -crop 660x260+16+280 "$S/before.png" "$S/after.png" null: 2>&1 || true)
  [ "${DIFF%% *}" -gt 1000 ] 2> /dev/null
}
wait_until 30 card_shown || fail "the results column did not change ($DIFF pixels)"

kill -TERM "$APP_PID"
wait "$APP_PID" || true
APP_PID=""
echo "ok: $(basename "$WAV"), $LEN s"
