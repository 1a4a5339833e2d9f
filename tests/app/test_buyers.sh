#!/bin/sh
# "Покупатели для этой машины…" on the built program, under openbox on a
# virtual screen, worked with xdotool as a user would, on the sample
# dealership: without a request list Ctrl+B does nothing; with one, Ctrl+B on
# a car opens its buyers, whose rows (Ctrl+A, Ctrl+C) are exactly the
# requests whose own matches ("Подбор машин для покупателя", request by
# request) list that car; Enter on one selects it, and matching it finds the
# car; Escape selects nothing; a car nobody asks for opens the dialog with no
# rows. The clipboard is read by a separate program, as a paste would. Every
# check polls with a generous deadline; typed texts are Latin (see
# test_clerk.sh).
#
# Usage (under on_virtual_screen.sh): test_buyers.sh PROGRAM CLOSE_WINDOW READ_CLIPBOARD EXAMPLES
. "$(dirname "$0")/clerk_road.sh"

cp "$examples/Cars.txt" "$examples/Zapros.txt" "$work/"
chmod u+w "$work/Cars.txt" "$work/Zapros.txt"
start_program "$work/program.out"
visible_windows() {
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l
}
# Activates the dialog named $1 and copies all its rows.
copy_dialog() {
  xdotool windowactivate --sync "$(find_window "$1")" >/dev/null 2>&1
  xdotool key ctrl+a ctrl+c
}

car_headings="$(printf '№\tМарка\tГод выпуска\tТех. состояние\tЦена')"
# Car 5 of the sample list, in the car grid's fifth row.
car_row_y=398
car="$(printf 'Лада\t2007\tУдовлетворительное\t140000')"
buyers="Покупатели для: Лада, 2007, Удовлетворительное, 140000"

# The cars, and no request list yet: Ctrl+B on a car does nothing.
activate "$window"
click 44 36
xdotool type --delay 20 1
click 136 36
close_message "creating the cars"
click 332 228
click 100 $car_row_y
before=$(visible_windows)
xdotool key ctrl+b
sleep 2
[ "$(visible_windows)" -eq "$before" ] || fail "Ctrl+B without a request list opened a window"
gone Information || fail "Ctrl+B without a request list said something"
echo "no request list, no buyers: ok"

click 500 36
xdotool type --delay 20 1
click 592 36
close_message "creating the requests"
click 788 228

# Request by request: its row, and whether its matches list the car. The
# whole list first, so that a request with no match (whose message leaves
# the car grid as it was) is told apart by its message.
expected="$(printf '№ запроса\tТелефон\tМарка\tТех. состояние\tВозможности')"
matches_shown() {
  found Information && return 0
  click 100 318
  xdotool key ctrl+a ctrl+c
  text=$(clipboard)
  [ "$(echo "$text" | head -n 1)" = "$car_headings" ] && [ "$(echo "$text" | wc -l)" -ne 32 ]
}
request=1
while [ $request -le 10 ]; do
  click 560 318
  xdotool key Home
  i=1
  while [ $i -lt $request ]; do
    xdotool key Down
    i=$((i + 1))
  done
  xdotool key ctrl+c
  request_row_is() {
    row=$(clipboard | sed -n 2p)
    [ "${row%%"$(printf '\t')"*}" = "$request" ]
  }
  within 30 request_row_is || fail "request $request was not copied: $(clipboard)"
  click 332 52
  click 332 180
  within 60 matches_shown || fail "matching request $request showed nothing"
  if found Information; then
    close_message "matching request $request"
  elif echo "$text" | cut -f 2- | grep -qxF "$car"; then
    expected="$expected
$row"
  fi
  request=$((request + 1))
done
[ "$(echo "$expected" | wc -l)" -eq 3 ] || fail "the sample requests listing the car changed: $expected"

# Ctrl+B on the car: its buyers are exactly those requests.
click 332 52
click 100 $car_row_y
xdotool key ctrl+b
within 60 found "$buyers" || fail "Ctrl+B on a car opened no dialog of its buyers"
copy_dialog "$buyers"
within 30 clipboard_is "$expected" || fail "the dialog's rows are not the requests that list the car:
$(clipboard)
expected:
$expected"
echo "Ctrl+B lists the requests whose matches list the car: ok"

# Enter on the second buyer selects it: the request grid has it current, and
# matching finds the car.
chosen=$(echo "$expected" | sed -n 3p)
xdotool key Down Return
within 30 gone "$buyers" || fail "Enter did not close the dialog"
xdotool key ctrl+c
within 30 clipboard_is "$(printf '№\tТелефон\tМарка\tТех. состояние\tВозможности')
$chosen" || fail "the request chosen is not the current request: $(clipboard)"
click 332 180
car_among_matches() {
  click 100 318
  xdotool key ctrl+a ctrl+c
  clipboard | cut -f 2- | grep -qxF "$car"
}
within 30 car_among_matches || fail "matching the request chosen did not find the car: $(clipboard)"
gone Information || fail "matching the request chosen answered with a message"
matches=$(clipboard)
echo "Enter selects the request, and its matches hold the car: ok"

# Escape on the first buyer selects nothing: matching still gives the matches
# of the request chosen before.
click 332 52
click 100 $car_row_y
xdotool key ctrl+b
within 60 found "$buyers" || fail "Ctrl+B opened no dialog the second time"
xdotool windowactivate --sync "$(find_window "$buyers")" >/dev/null 2>&1
xdotool key Escape
within 30 gone "$buyers" || fail "Escape did not close the dialog"
click 332 180
same_matches() {
  click 100 318
  xdotool key ctrl+a ctrl+c
  clipboard_is "$matches"
}
within 30 same_matches || fail "after Escape matching gave: $(clipboard)"
echo "Escape selects nothing: ok"

# A car nobody asks for, added by hand as the last car: the dialog opens with
# no rows, so Ctrl+C there copies nothing.
type_into() {
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 20 "$3"
}
type_into 104 92 Zaz
type_into 104 124 1990
type_into 104 156 Rare
type_into 104 188 1
click 104 256
click 100 318
xdotool key ctrl+End ctrl+c
last_car_is() {
  clipboard | sed -n 2p | cut -f 2- | grep -qxF "$(printf 'Zaz\t1990\tRare\t1')"
}
within 30 last_car_is || fail "the car added by hand is not the current one: $(clipboard)"
copied=$(clipboard)
nobody="Покупатели для: Zaz, 1990, Rare, 1"
xdotool key ctrl+b
within 60 found "$nobody" || fail "Ctrl+B on a car without buyers opened no dialog"
copy_dialog "$nobody"
sleep 1
clipboard_is "$copied" || fail "the dialog without buyers copied: $(clipboard)"
gone Information || fail "a car without buyers was answered with a message"
xdotool key Escape
within 30 gone "$nobody" || fail "Escape did not close the dialog without buyers"
echo "a car without buyers: ok"

close_and_end "$window" "$pid"
echo "PASS"
