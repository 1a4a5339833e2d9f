# Shared steps of the black-box runs under openbox, sourced by them: a
# scratch folder removed at exit with the processes started into $pids,
# failing with the logs, waiting with a deadline, finding windows, answering
# a message and reading the clipboard.

work=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
  done
  exit 1
}

# Runs the command until it succeeds, for at most $1 seconds.
within() {
  deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The id of the visible window named exactly $1.
find_window() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
found() {
  [ -n "$(find_window "$1")" ]
}
gone() {
  ! found "$1"
}

start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids="$pids $!"
  within 60 wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"
}

# Starts $program in the scratch folder, its standard output into $1, and
# waits for its window: sets $pid and $window.
start_program() {
  (cd "$work" && exec "$program") >"$1" 2>"$work/program.log" &
  pid=$!
  pids="$pids $pid"
  within 60 found "$caption" || fail "the window did not appear"
  window=$(find_window "$caption")
}

# A click at $1,$2 inside the window (button $3, the left one by default).
click() {
  activate "$window"
  xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"
}

activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}

# Closes window $1 of process $2 and checks that the program ends with 0.
close_and_end() {
  "$close_window" "$1" || fail "cannot ask the window to close"
  ended() {
    ! kill -0 "$2" 2>/dev/null
  }
  within 60 ended "$1" "$2" || fail "the program did not end after its window was closed"
  wait "$2"
  status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# Answers the information message a creation shows.
close_message() {
  within 60 found Information || fail "no message after $1"
  xdotool windowactivate --sync "$(find_window Information)" >/dev/null 2>&1
  xdotool key Return
  within 30 gone Information || fail "Enter did not close the message after $1"
}
# The clipboard's text, read by $read_clipboard as a paste would.
clipboard() {
  "$read_clipboard" 2>/dev/null
}
clipboard_is() {
  [ "$(clipboard)" = "$1" ]
}
