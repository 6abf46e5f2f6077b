#!/usr/bin/env bash
# A file manager drags a recording in offering only a move: the window must answer "copy"
# at every position and at the end (a "move" answer makes the file manager delete its
# file), load the recording, and leave the file where it was.
# Usage: drop_as_copy.sh PATH_TO_VANTELO PATH_TO_XDND_SOURCE   (runs itself under an X server of its own)
set -euo pipefail
APP=${1:?path to vantelo}
SOURCE=${2:?path to xdnd_source}
if [ -z "${VANTELO_E2E_INNER:-}" ]; then
  exec env VANTELO_E2E_INNER=1 bash "$(dirname "$0")/x_server.sh" 1400x900x24 bash "$0" "$APP" "$SOURCE"
fi

HERE=$(cd "$(dirname "$0")" && pwd)
S=$(mktemp -d /tmp/vantelo-drop.XXXXXX)
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  rm -rf "$S"
}
trap cleanup EXIT
mkdir -p "$S/home" "$S/config" "$S/tmp"
sox -n -r 48000 -c 2 "$S/voice.wav" synth 1.5 pluck 220 gain -6

cd "$(dirname "$APP")"
HOME="$S/home" XDG_CONFIG_HOME="$S/config" TMPDIR="$S/tmp" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
  "$APP" > "$S/stdout.log" 2> "$S/stderr.log" &
APP_PID=$!

fail() { echo "FAIL: $*"; tail -20 "$S/stderr.log"; exit 1; }
. "$HERE/e2e_lib.sh"
WID=$(find_window '^Vantelo$' 60) || fail "no window"
wait_until 60 viewable "$WID" || fail "the window was never shown"

# A drag that gets no answer at all (the scene still loading on a busy machine) is made
# again until a deadline; any answer that is not "copy" fails at once.
expected=$'status 1 XdndActionCopy\nstatus 1 XdndActionCopy\nstatus 1 XdndActionCopy\nfinished 1 XdndActionCopy'
deadline=$((SECONDS + 90))
while :; do
  "$SOURCE" "$WID" "file://$S/voice.wav" XdndActionMove > "$S/answers.txt" || true
  grep -q ' none$' "$S/answers.txt" || break
  [ "$SECONDS" -lt "$deadline" ] || fail "no answer: $(cat "$S/answers.txt")"
  kill -0 "$APP_PID" 2> /dev/null || fail "the program ended"
  sleep 1
done
cat "$S/answers.txt"
[ "$(cat "$S/answers.txt")" = "$expected" ] || fail "answered other than copy"

wait_until 60 grep -q '^\[Vantelo:Input\]' "$S/stderr.log" || fail "the dropped recording was not loaded"
[ -f "$S/voice.wav" ] || fail "the dropped file is gone"

kill -TERM "$APP_PID"
wait "$APP_PID" || true
APP_PID=""
echo PASS
