#!/bin/sh
# Starts the built program on a virtual screen as a user would, and works it
# with xdotool: the window appears with its caption at its place, a size is
# typed into the size box that has the caret, "Создать" brings an
# "Information" message that Enter closes, and closing the window ends the
# program with status 0. The program runs as it was started: the process is
# named Kolvaren, as ps and pgrep show it, and its environment holds no
# GLIBC_TUNABLES it did not start with. Every wait is bounded.
#
# Usage (under on_virtual_screen.sh): test_app.sh PROGRAM CLOSE_WINDOW
set -u
program=$1
close_window=$2
caption="Класс-массив: Kolvaren"

env -u GLIBC_TUNABLES "$program" &
pid=$!

fail() {
  echo "FAIL: $*"
  kill "$pid" 2>/dev/null
  exit 1
}

# Waits up to 30 seconds for a shown window whose name matches $1; prints its
# id. Only a mapped window can take the focus, and Qt makes its windows a
# while before it maps them.
wait_window() {
  i=0
  while [ $i -lt 300 ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

window=$(wait_window "^$caption\$") || fail "the window \"$caption\" did not appear"
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry"
echo "$geometry" | grep -q "Position: 308,202" || fail "the window is not at 308,202"
comm=$(cat "/proc/$pid/comm")
[ "$comm" = Kolvaren ] || fail "the process is named \"$comm\", not Kolvaren"
if tr '\0' '\n' <"/proc/$pid/environ" | grep -q '^GLIBC_TUNABLES='; then
  fail "the program changed its own environment: GLIBC_TUNABLES is set"
fi

# The caret starts in the car side's size box.
xdotool windowfocus --sync "$window" || fail "cannot focus the window"
sleep 0.3
xdotool type --delay 50 5
# "Создать" of the car side: its group box lies at 8,8, the button at 72,16
# inside it, 113 by 25.
xdotool mousemove --window "$window" 136 36 click 1

dialog=$(wait_window "^Information\$") || fail "no \"Information\" message after \"Создать\""
# A busy machine may map the message before Qt takes keys in it: Enter is
# pressed again while the message stays, for up to 30 seconds.
shown() {
  xdotool search --onlyvisible --name "^Information\$" >/dev/null 2>&1
}
i=0
while shown; do
  [ $i -lt 300 ] || fail "Enter did not close the message"
  if [ $((i % 20)) -eq 0 ]; then
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key Return
  fi
  i=$((i + 1))
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the program ended after creating the list"

# Had the size been refused, the creation panel would still take the click and
# answer with another message; once the list exists it no longer reacts.
xdotool mousemove --window "$window" 136 36 click 1
sleep 1
if shown; then
  fail "the creation panel still reacts: the typed size did not reach the size box"
fi

"$close_window" "$window" || fail "cannot ask the window to close"
i=0
while kill -0 "$pid" 2>/dev/null; do
  i=$((i + 1))
  [ $i -lt 100 ] || fail "the program did not end after its window was closed"
  sleep 0.1
done
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS"
