#!/bin/sh
# Long loads on the window under openbox, through a record file layer that
# reads "big.slow" slowly (slow_window): the sample cars are loaded and row 2
# picked; loading "big.slow" opens the "Загрузка" dialog, a click on the grid
# meanwhile does nothing, Escape cancels; loading again and clicking "Отмена"
# with the mouse cancels too. The window then still shows the sample cars with
# row 2 current, and the list still holds them. Every wait polls with a
# generous deadline.
#
# Usage (under on_virtual_screen.sh): test_load_cancel.sh SLOW_WINDOW CLOSE_WINDOW EXAMPLES
set -u
program=$1
close_window=$2
examples=$3
caption="Класс-массив: Kolvaren"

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

within() {
  deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

find_window() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
found() {
  [ -n "$(find_window "$1")" ]
}
gone() {
  ! found "$1"
}

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids="$pids $!"
within 60 wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

cp "$examples/Cars.txt" "$work/"
chmod u+w "$work/Cars.txt"
(cd "$work" && exec "$program") >"$work/program.out" 2>"$work/program.log" &
pid=$!
pids="$pids $pid"
within 60 found "$caption" || fail "the window did not appear"
window=$(find_window "$caption")

activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
}
click() {
  activate "$window"
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

activate "$window"
click 44 36
xdotool type --delay 20 1
click 136 36
within 60 found Information || fail "no message after creating the cars"
activate "$(find_window Information)"
xdotool key Return
within 30 gone Information || fail "Enter did not close the message"
click 332 228
click 100 338

# The file box: its text replaced by the slow file's name.
click 332 260
xdotool key ctrl+a
xdotool type --delay 20 "big.slow"

# Each way of cancelling: the dialog shows, then goes.
for how in keyboard mouse; do
  click 332 228
  within 60 found "Загрузка" || fail "no \"Загрузка\" dialog ($how)"
  dialog=$(find_window "Загрузка")
  # The window under the dialog takes no click.
  xdotool mousemove --window "$window" 100 378 click 1
  activate "$dialog"
  if [ "$how" = keyboard ]; then
    xdotool key Escape
  else
    # "Отмена" lies in the dialog's bottom right corner.
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove --window "$dialog" $((WIDTH - 45)) $((HEIGHT - 22)) click 1
  fi
  within 30 gone "Загрузка" || fail "the dialog stayed after cancelling with the $how"
  echo "cancelled with the $how"
done
found Information && fail "a message came after cancelling"

"$close_window" "$window" || fail "cannot ask the window to close"
ended() {
  ! kill -0 "$pid" 2>/dev/null
}
within 60 ended || fail "the program did not end after its window was closed"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q "^row 1|Лада|2012|Хорошее|310000\$" "$work/program.out" ||
  fail "the first row is not the sample's: $(head -n 3 "$work/program.out")"
[ "$(grep -c '^row ' "$work/program.out")" -eq 31 ] || fail "not the sample's 31 rows"
grep -q "^current 2\$" "$work/program.out" || fail "row 2 is no longer current: $(tail -n 2 "$work/program.out")"
grep -q "^cars 31\$" "$work/program.out" || fail "the list changed: $(tail -n 1 "$work/program.out")"
echo "PASS"
