# Shared by the end-to-end scripts: waits on the program's state, each with a deadline.
# Expects APP_PID (the program) to be set by the script that sources it.

# Runs the command given after $1 every half second until it succeeds (0) or $1 seconds
# have passed or the program has ended (1).
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    kill -0 "$APP_PID" 2> /dev/null || return 1
    sleep 0.5
  done
  return 1
}

# Prints the id of the first window whose name matches $1. One search at a time: a search
# reads every window's properties, and a window that goes away meanwhile (a splash, a
# tooltip) makes that search fail with BadWindow; --sync would give up there instead of
# looking again.
window_named() {
  local id
  id=$(xdotool search --name "$1" 2> /dev/null | head -1 || true)
  [ -n "$id" ] && echo "$id"
}

# Prints the id of the first window named like $1, waiting up to $2 seconds for it.
find_window() {
  wait_until "$2" window_named "$1"
}

# True when window $1 is mapped and viewable.
viewable() {
  xwininfo -id "$1" 2> /dev/null | grep -q 'IsViewable'
}
