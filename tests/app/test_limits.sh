#!/bin/sh
# Runs the built program on a virtual screen under a memory limit and works
# it with xdotool through a list of steps; the program must never die, every
# error report must say "Out of memory.", and the steps after it must still
# work. Every wait is bounded.
#
# Usage (on a virtual screen): test_limits.sh PROGRAM WORKDIR LIMIT STEP...
#   LIMIT  as=MIB: run under prlimit --as of MIB mebibytes
#          cgroup=MIB: run inside a new memory cgroup of that limit (v2 or
#          v1; the test is skipped, with its reason, where none can be made)
#   STEP   type:X,Y,TEXT  replace the text of the box at X,Y by TEXT
#          click:X,Y      left click at X,Y (window coordinates)
#          until:X,Y,TEXT left clicks at X,Y, a few seconds apart, until an
#                         "Information" message saying TEXT appears: a long
#                         load ignores the clicks made while its progress
#                         dialog is up
#          oom            the error report appears, saying "Out of memory."
#          info:TEXT      an "Information" message saying TEXT appears
#          warning:TEXT   a "Warning" message saying TEXT appears
# Files for the steps (big.cars, huge.cars, big.requests, one.request) are made in
# WORKDIR, which the program starts in.
set -u
export QT_LOGGING_RULES="kolvaren.messages.info=true"
program=$1
workdir=$2
limit=$3
shift 3
caption="Класс-массив: Kolvaren"
skip=77
group=""
pid=""

cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "${log:-}" ] && rm -f "$log"
  :
  if [ -n "$group" ]; then
    # The group can go once its process has.
    i=0
    while ! rmdir "$group" 2>/dev/null && [ $i -lt 50 ]; do
      sleep 0.1
      i=$((i + 1))
    done
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "${log:-}" ] && tail -n 20 "$log" | sed 's/^/  program: /'
  exit 1
}

mkdir -p "$workdir" || fail "cannot make $workdir"
cd "$workdir" || fail "cannot enter $workdir"
# Twenty (and two hundred) million records of zeros (empty texts, numbers 0), made sparse so they
# cost no disk; the loaders need files they could write.
[ -f big.cars ] || truncate -s $((20000000 * 56)) big.cars
[ -f huge.cars ] || truncate -s $((200000000 * 56)) huge.cars
[ -f big.requests ] || truncate -s $((20000000 * 68)) big.requests
[ -f one.request ] || truncate -s 68 one.request
# The program logs every message it shows; $seen counts those checked.
log=$PWD/messages-$$.log
seen=0

case $limit in
  as=*)
    prlimit --as=$((${limit#as=} << 20)) -- "$program" 2>"$log" &
    pid=$!
    ;;
  cgroup=*)
    bytes=$((${limit#cgroup=} << 20))
    name="kolvaren-limits-$$"
    if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
      parent=/sys/fs/cgroup
      grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null ||
        echo "+memory" >"$parent/cgroup.subtree_control" 2>/dev/null
      group=$parent/$name
      limitFile=memory.max
    else
      own=$(sed -n 's/^[0-9]*:memory:\(.*\)$/\1/p' /proc/self/cgroup)
      # mountinfo: ... mount-point options [optional fields] - type source options
      parent=$(awk '{
          for (i = 7; i < NF; i++) if ($i == "-") break
          if ($(i + 1) == "cgroup" && $(i + 3) ~ /(^|,)memory(,|$)/) { print $5; exit }
        }' /proc/self/mountinfo)
      [ -n "$parent" ] && [ -n "$own" ] && parent="$parent$own"
      group=$parent/$name
      limitFile=memory.limit_in_bytes
    fi
    if [ -z "$parent" ] || ! mkdir "$group" 2>/dev/null; then
      group=""
      echo "SKIP: no memory cgroup can be made here (needs root and a writable cgroup tree)"
      exit $skip
    fi
    if ! echo "$bytes" >"$group/$limitFile" 2>/dev/null; then
      echo "SKIP: the new cgroup takes no memory limit ($group/$limitFile)"
      exit $skip
    fi
    sh -c 'echo $$ > "$1/cgroup.procs" && exec "$2"' sh "$group" "$program" 2>"$log" &
    pid=$!
    ;;
  *)
    fail "unknown limit $limit"
    ;;
esac

# Whether the program still runs (a program that died stays a zombie, which
# kill -0 still finds, until the shell waits for it).
running() {
  case $(ps -o stat= -p "$pid" 2>/dev/null) in
    "" | Z*) return 1 ;;
  esac
  return 0
}

alive() {
  running && return 0
  wait "$pid"
  fail "the program died ($1; status $?)"
}

# Waits up to $2 seconds for a window whose name matches $1; prints its id.
wait_window() {
  i=0
  while [ $i -lt $(($2 * 10)) ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    running || return 1
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Waits for a message titled $1 saying $2, then closes it with Enter.
expect_message() {
  dialog=$(wait_window "^$1\$" 300) || { alive "waiting for \"$1\""; fail "no \"$1\" message"; }
  seen=$((seen + 1))
  said=$(sed -n "s/^kolvaren.messages: //p" "$log" | sed -n "${seen}p")
  [ "$said" = "$1|$2" ] || fail "message $seen is \"$said\", not \"$1|$2\""
  echo "\"$1\" says \"$2\""
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Return
  i=0
  while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -lt 100 ] || fail "Enter did not close the \"$1\" message"
    sleep 0.1
  done
}

window=$(wait_window "^$caption\$" 30) || fail "the window did not appear"
xdotool windowfocus --sync "$window" || fail "cannot focus the window"

for step in "$@"; do
  echo "step $step"
  case $step in
    type:*)
      set -- $(echo "${step#type:}" | tr ',' ' ')
      xdotool mousemove --window "$window" "$1" "$2" click 1
      xdotool key --window "$window" ctrl+a
      xdotool type --delay 20 "$3"
      ;;
    click:*)
      set -- $(echo "${step#click:}" | tr ',' ' ')
      xdotool mousemove --window "$window" "$1" "$2" click 1
      ;;
    until:*)
      rest=${step#until:}
      x=${rest%%,*}
      rest=${rest#*,}
      y=${rest%%,*}
      text=${rest#*,}
      i=0
      until xdotool search --onlyvisible --name "^Information\$" >/dev/null 2>&1; do
        [ $i -lt 3000 ] || fail "no \"Information\" message after clicks at $x,$y"
        [ $((i % 30)) -eq 0 ] && xdotool mousemove --window "$window" "$x" "$y" click 1
        alive "clicking at $x,$y"
        sleep 0.1
        i=$((i + 1))
      done
      expect_message Information "$text"
      ;;
    oom) expect_message Kolvaren "Out of memory." ;;
    info:*) expect_message Information "${step#info:}" ;;
    warning:*) expect_message Warning "${step#warning:}" ;;
    *) fail "unknown step $step" ;;
  esac
  alive "after $step"
done

# Whatever a step left running has ended once the window answers again.
xdotool windowfocus --sync "$window" || fail "the window no longer answers"
alive "at the end"
echo "PASS"
