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

. "$(dirname "$0")/window_steps.sh"
start_openbox

cp "$examples/Cars.txt" "$work/"
chmod u+w "$work/Cars.txt"
start_program "$work/program.out"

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

close_and_end "$window" "$pid"
grep -q "^row 1|Лада|2012|Хорошее|310000\$" "$work/program.out" ||
  fail "the first row is not the sample's: $(head -n 3 "$work/program.out")"
[ "$(grep -c '^row ' "$work/program.out")" -eq 31 ] || fail "not the sample's 31 rows"
grep -q "^current 2\$" "$work/program.out" || fail "row 2 is no longer current: $(tail -n 2 "$work/program.out")"
grep -q "^cars 31\$" "$work/program.out" || fail "the list changed: $(tail -n 1 "$work/program.out")"
echo "PASS"
