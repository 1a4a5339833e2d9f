#!/bin/sh
# The clerk's tools on the built program, under openbox on a virtual screen,
# worked with xdotool as a user would, on the sample dealership: Ctrl+F finds
# a car and Ctrl+C copies its row; F3 goes on and
# the context menu's "Копировать" copies; the request found by Ctrl+F is the
# one "Подбор машин для покупателя" matches, and Ctrl+A, Ctrl+C copy those
# matches; Ctrl+P opens the print dialog and Escape closes it. The clipboard
# is read by a separate program, as a paste would. Every check polls with a
# generous deadline, repeating what may be repeated. The texts looked for are
# digits: xdotool types other scripts by remapping keys on the fly, which a
# busy machine may mix up (letter case and Cyrillic are the QtTest's part).
#
# Usage (under on_virtual_screen.sh): test_clerk.sh PROGRAM CLOSE_WINDOW READ_CLIPBOARD EXAMPLES
. "$(dirname "$0")/clerk_road.sh"

cp "$examples/Cars.txt" "$examples/Zapros.txt" "$work/"
chmod u+w "$work/Cars.txt" "$work/Zapros.txt"
start_program "$work/program.out"

# Both lists: one record each, then the sample files.
activate "$window"
click 44 36
xdotool type --delay 20 1
click 136 36
close_message "creating the cars"
click 500 36
xdotool type --delay 20 1
click 592 36
close_message "creating the requests"
click 332 228
click 788 228

headings="$(printf '№\tМарка\tГод выпуска\tТех. состояние\tЦена')"

# Find a car from the first row, then copy its row.
click 100 318
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 50 "2014"
xdotool key Escape ctrl+c
expected="$headings
$(printf '15\tХонда\t2014\tХорошее\t950000')"
within 30 clipboard_is "$expected" || fail "Ctrl+F then Ctrl+C copied: $(clipboard)"
echo "find and copy a car: ok"

# F3 goes on to the next car of 2014; the context menu's first item copies it.
xdotool key ctrl+f
sleep 0.5
xdotool key F3 Escape
expected="$headings
$(printf '26\tРено\t2014\tПосле ДТП\t370000')"
windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
menu_open() {
  [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -gt "$windows" ]
}
click 100 318 3
within 30 menu_open || fail "a right click on the grid opened no menu"
xdotool key Down Return
within 30 clipboard_is "$expected" || fail "F3 and the menu's Копировать copied: $(clipboard)"
echo "find next and the menu's copy: ok"

# Find a request: copied, it is the request found ...
click 560 318
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 50 "495"
xdotool key Escape ctrl+c
expected="$(printf '№\tТелефон\tМарка\tТех. состояние\tВозможности')
$(printf '7\t+7 495 123-45-67\tМосквич\tУдовлетворительное\t25000')"
within 30 clipboard_is "$expected" || fail "the request found is not the one copied: $(clipboard)"
# ... and the one matching uses.
click 332 180
matches() {
  click 100 318
  xdotool key ctrl+a ctrl+c
  text=$(clipboard)
  [ "$(echo "$text" | head -n 1)" = "$headings" ] &&
    [ "$(echo "$text" | wc -l)" -eq 8 ] &&
    [ "$(echo "$text" | grep -c 'Москвич')" -eq 2 ]
}
within 30 matches || fail "the matches of the request found were not copied: $(clipboard)"
gone Information || fail "matching answered with a message"
echo "find a request, match and copy the matches: ok"

# Ctrl+P opens the print dialog; Escape closes it and no file appears.
xdotool key ctrl+p
within 60 found "Печать" || fail "Ctrl+P opened no print dialog"
xdotool windowactivate --sync "$(find_window "Печать")" >/dev/null 2>&1
xdotool key Escape
within 30 gone "Печать" || fail "Escape did not close the print dialog"
[ "$(ls "$work" | tr '\n' ' ')" = "Cars.txt Zapros.txt openbox.log program.log program.out " ] ||
  fail "a file appeared: $(ls "$work")"
echo "print dialog: ok"

close_and_end "$window" "$pid"
echo "PASS"
