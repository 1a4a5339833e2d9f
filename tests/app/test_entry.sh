#!/bin/sh
# Entering records by mouse and keyboard on the built program, under openbox
# on a virtual screen, worked with xdotool as a clerk would: the car file is
# chosen through its name box's button and the file dialog, then loaded; a
# click into each prompt and typing gives the typed record, which comes into
# view at the grid's bottom; after a refused entry the box at fault has the
# focus with its text selected, so what is typed next replaces it. Records
# are read back by copying the grid, the clipboard read by a separate
# program. Every check polls with a generous deadline. Typed texts are ASCII
# (see test_clerk.sh).
#
# Usage (under on_virtual_screen.sh): test_entry.sh PROGRAM CLOSE_WINDOW READ_CLIPBOARD EXAMPLES
. "$(dirname "$0")/clerk_road.sh"

# The car file lies away from the working directory, where the name box's
# "Cars.txt" names no file.
mkdir "$work/chosen"
cp "$examples/Cars.txt" "$work/chosen/dealer.cars"
start_program "$work/program.out"

# Types $2 after a click at $1 (x,y of a box).
type_at() {
  click "${1%,*}" "${1#*,}"
  xdotool type --delay 20 "$2"
}
# The clipboard holds the line $1 after a click at $2,$3 and Ctrl+C.
copied_line() {
  click "$2" "$3"
  xdotool key ctrl+c
  clipboard | grep -qxF "$1"
}
# The row shown at the bottom of the car grid, read by a click there.
bottom_car_row=440
first_request_row=318

activate "$window"
type_at 44,36 1
click 136 36
close_message "creating the cars"

# The name box's button opens the file dialog; the path typed there and
# Enter put it into the box, and the load reads it.
click 437 260
within 60 found "Выбрать файл" || fail "the name box's button opened no file dialog"
xdotool windowactivate --sync "$(find_window "Выбрать файл")" >/dev/null 2>&1
xdotool type --delay 20 "$work/chosen/dealer.cars"
xdotool key Return
within 30 gone "Выбрать файл" || fail "Enter did not close the file dialog"
gone Information || fail "choosing a file said something"
click 332 228
gone Warning || fail "the chosen file was not the one loaded"
within 30 copied_line "$(printf '4\tЛада\t2021\tОтличное\t1150000')" 100 378 ||
  fail "the chosen file's cars are not in the grid: $(clipboard)"
echo "choose a file, then load it: ok"

# A click into each prompt, then typing: the record typed, appended after the
# 31 cars and shown at the grid's bottom without scrolling by hand.
type_at 104,92 lada
type_at 104,124 2010
type_at 104,156 good
type_at 104,188 500
click 104 256
gone Information || fail "the typed car was refused"
within 30 copied_line "$(printf '32\tLada\t2010\tGood\t500')" 16 $bottom_car_row ||
  fail "the car typed over the prompts is not the bottom row shown: $(clipboard)"
echo "type over the car prompts, the added row in view: ok"

# A wrong year: after the message, typing replaces the year, so the next
# press adds the car.
click 104 124
xdotool key ctrl+a
xdotool type --delay 20 19x9
click 104 256
close_message "a wrong year"
xdotool type --delay 20 1999
click 104 256
gone Information || fail "the year typed after the refusal did not replace the wrong one"
within 30 copied_line "$(printf '33\tLada\t1999\tGood\t500')" 16 $bottom_car_row ||
  fail "the car corrected after a refusal is not the bottom row shown: $(clipboard)"
echo "refused year, focus on the year box: ok"

# A wrong size of the request list: typing after the message replaces it.
type_at 500,36 x
click 592 36
close_message "a wrong size"
xdotool type --delay 20 2
click 592 36
close_message "creating the requests"

type_at 560,92 911
type_at 560,124 lada
type_at 560,156 good
type_at 560,188 600
click 560 256
gone Information || fail "the typed request was refused"
within 30 copied_line "$(printf '3\t911\tLada\tGood\t600')" 560 $((first_request_row + 40)) ||
  fail "the request typed over the prompts is not the third row: $(clipboard)"
echo "refused size, focus on the size box; type over the request prompts: ok"

close_and_end "$window" "$pid"
echo "PASS"
