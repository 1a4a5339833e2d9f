#!/bin/sh
# Starts the built program on a private virtual screen of the given size, with
# openbox as window manager or with none, and checks where its window lands:
# the outer rectangle, frame and title bar included, read from the window's
# top-level ancestor (the window manager's frame when there is one). Then a
# message opens centred on the screen by that outer frame, Enter closes it,
# and closing the window ends the program with status 0. Every wait polls for
# its condition with a generous deadline, so a busy machine only makes the
# test slower.
#
# Usage (under on_virtual_screen.sh of that size):
#   test_placement.sh PROGRAM CLOSE_WINDOW WIDTHxHEIGHT openbox|none X Y WIDTH HEIGHT
set -u
program=$1
close_window=$2
screen=$3
wm=$4
expected="$5,$6 $7x$8"
caption="Класс-массив: Kolvaren"

. "$(dirname "$0")/window_steps.sh"

if [ "$wm" = openbox ]; then
  start_openbox
fi

(cd "$work" && exec "$program") >"$work/program.log" 2>&1 &
pid=$!
pids="$pids $pid"

within 60 found "$caption" || fail "the window \"$caption\" did not appear"
window=$(find_window "$caption")

# Prints "X,Y WIDTHxHEIGHT" of the top-level ancestor of window $1.
outer() {
  top=$1
  while :; do
    tree=$(xwininfo -tree -id "$top" 2>/dev/null) || return 1
    root=$(echo "$tree" | sed -n 's/.*Root window id: \(0x[0-9a-f]*\).*/\1/p')
    parent=$(echo "$tree" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$parent" ] || return 1
    [ "$parent" = "$root" ] && break
    top=$parent
  done
  xwininfo -id "$top" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 }
    END { print x "," y " " w "x" h }'
}
placed() {
  [ "$(outer "$window")" = "$expected" ]
}
within 60 placed || fail "the window is at $(outer "$window"), not $expected"
# It stays there: the frame is fitted once, not again and again.
for _ in 1 2 3 4 5; do
  sleep 0.2
  placed || fail "the window moved on to $(outer "$window")"
done
echo "window: $(outer "$window") on $screen, window manager: $wm"

if [ "$wm" = openbox ]; then
  # The window manager did frame the window, so the frame was counted.
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p')
  echo "frame extents: $extents"
  [ -n "$extents" ] && [ "$extents" != "0, 0, 0, 0" ] || fail "openbox gave the window no frame"
fi

# A message opens centred on the screen, whatever the window's place. Its
# outer centre may be off the screen's by up to half the frame's height.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
focused() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}
within 30 focused || fail "the window did not take the focus"
xdotool type --delay 20 2
xdotool mousemove --window "$window" 136 36 click 1
within 60 found Information || fail "no \"Information\" message after \"Создать\""
dialog=$(find_window Information)
centred() {
  outer "$dialog" | awk -v size="$screen" '{
    split($1, at, ","); split($2, wh, "x"); split(size, s, "x")
    dx = at[1] + wh[1] / 2 - s[1] / 2; dy = at[2] + wh[2] / 2 - s[2] / 2
    exit !(dx >= -16 && dx <= 16 && dy >= -16 && dy <= 16)
  }'
}
within 30 centred || fail "the message is at $(outer "$dialog"), not centred on $screen"
# And exactly so, by its outer frame: off by no more than the rounding of an
# odd size.
centred_exactly() {
  outer "$dialog" | awk -v size="$screen" '{
    split($1, at, ","); split($2, wh, "x"); split(size, s, "x")
    dx = 2 * at[1] + wh[1] - s[1]; dy = 2 * at[2] + wh[2] - s[2]
    exit !(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)
  }'
}
within 30 centred_exactly ||
  fail "the message's outer frame is at $(outer "$dialog"), not centred on $screen"
echo "message: $(outer "$dialog")"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || xdotool windowfocus --sync "$dialog"
xdotool key Return
closed() {
  ! found Information
}
within 30 closed || fail "Enter did not close the message"

"$close_window" "$window" || fail "cannot ask the window to close"
ended() {
  ! kill -0 "$pid" 2>/dev/null
}
within 60 ended || fail "the program did not end after its window was closed"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "PASS"
