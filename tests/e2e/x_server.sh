#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb) and gives back the command's status.
# xvfb-run -a takes the first display number whose lock file is absent and starts the server
# there, so two started together can take the same number and one command then finds no
# server ("could not connect to display :100"). Here the server itself takes the first
# display it can lock (-displayfd), one lock at a time, and says which once it accepts
# connections: any number of these may start together.
# Usage: x_server.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
set -euo pipefail
SCREEN=${1:?screen, as WIDTHxHEIGHTxDEPTH}
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantelo-x.XXXXXX")
server=""
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
    server=""
  fi
}
stop() {
  stop_server
  rm -rf "$scratch"
}
trap stop EXIT

# A cookie of its own, as xvfb-run gives: the server takes every cookie its file holds,
# whatever display an entry names, and the entry for the display it takes is added for the
# clients once that display is known.
export XAUTHORITY="$scratch/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: > "$XAUTHORITY"
xauth -q add :0 . "$cookie"

# The number comes once the server accepts connections; an end of the pipe without it is a
# server that did not start. A server that says it is ready is still asked by a client of
# our own before the command runs: under load one was seen to report a number its clients
# could not reach ("could not connect to display :2"), and another server is then started.
start_server() {
  rm -f "$scratch/display"
  mkfifo "$scratch/display"
  Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -noreset -auth "$XAUTHORITY" 3> "$scratch/display" > "$scratch/server.log" 2>&1 &
  server=$!
  display=""
  read -r display < "$scratch/display" || true
  if ! [[ "$display" =~ ^[0-9]+$ ]]; then
    echo "[Vantelo:Tests] Xvfb did not start:" >&2
    cat "$scratch/server.log" >&2
    exit 1
  fi
  xauth -q add ":$display" . "$cookie"
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    DISPLAY=":$display" xdotool getdisplaygeometry > /dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "[Vantelo:Tests] Xvfb took display :$display but no client could reach it; starting another" >&2
  stop_server
  return 1
}
for attempt in 1 2 3; do
  start_server && break
done
if [ -z "$server" ]; then
  echo "[Vantelo:Tests] no X server could be reached" >&2
  cat "$scratch/server.log" >&2
  exit 1
fi

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
