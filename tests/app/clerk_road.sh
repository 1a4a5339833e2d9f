# Sourced by the clerk's roads (test_clerk.sh, test_buyers.sh, test_entry.sh),
# which take the same arguments: PROGRAM CLOSE_WINDOW READ_CLIPBOARD EXAMPLES.
# Names them, brings in the shared steps and starts openbox.
set -u
program=$1
close_window=$2
read_clipboard=$3
examples=$4
caption="Класс-массив: Kolvaren"

. "$(dirname "$0")/window_steps.sh"
start_openbox
