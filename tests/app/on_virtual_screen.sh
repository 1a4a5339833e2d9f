#!/bin/sh
# Runs a command on a private virtual screen: an Xvfb of the given size on a
# display number the server picks itself (no two runs can take the same one),
# which does not reset when its last client leaves (a client connecting just
# then would be refused). Waits with a generous deadline for the screen to
# take clients; the screen goes when the command ends.
#
# Usage: on_virtual_screen.sh WIDTHxHEIGHT COMMAND [ARGUMENT...]
set -u
screen=$1
shift

work=$(mktemp -d)
Xvfb -displayfd 3 -noreset -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ready() {
  grep -q '^[0-9]' "$work/display" 2>/dev/null &&
    DISPLAY=":$(head -n 1 "$work/display")" xprop -root >/dev/null 2>&1
}
deadline=$(($(date +%s) + 60))
until ready; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
    echo "FAIL: the virtual screen did not start"
    cat "$work/xvfb.log"
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
"$@"
