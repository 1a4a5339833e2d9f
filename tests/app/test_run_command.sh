#!/bin/sh
# The READMEs' commands work as written on a fresh copy of the source right
# after the README's run command: copies the tracked files, runs
# `sh tools/run` there without a display (the window itself is not opened: a
# stand-in xvfb-run notes what would have started), checks the one line that
# says where the window runs, how to see it and how to end it, then checks
# that every record tool command
# the READMEs show names a program the run built, and runs the ones that need
# no file of the reader's own: the tool's help, the example of "Making your
# own files" (on the sample CSV it shows) and the commands that made the
# sample record files, which must give the committed files again.
#
# Usage: test_run_command.sh SOURCE_DIR
set -u
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/kolvaren"
mkdir -p "$copy" "$work/bin"

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/run.log" ] && tail -n 30 "$work/run.log" >&2
  exit 1
}

git -C "$source_dir" ls-files -z >"$work/files" || fail "$source_dir is not a git checkout"
(cd "$source_dir" && tar --null -T "$work/files" -cf -) | (cd "$copy" && tar -xf -) ||
  fail "cannot copy the source"

# Stands in for the virtual screen: notes what it was asked for, an argument
# a line.
cat >"$work/bin/xvfb-run" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/started"
EOF
chmod +x "$work/bin/xvfb-run"

(
  unset DISPLAY WAYLAND_DISPLAY
  PATH="$work/bin:$PATH" sh "$copy/tools/run"
) >"$work/run.log" 2>&1 || fail "sh tools/run failed"
grep -q 'build/app/Kolvaren' "$work/started" 2>/dev/null || fail "sh tools/run did not start the program"

# One line names the virtual screen the program was started on, the key file
# that screen was given, a screenshot command for both, and Ctrl+C.
after() { sed -n "/^$1\$/{n;p;q}" "$work/started"; }
display=$(after -n)
key=$(after -f)
[ -n "$display" ] && [ -n "$key" ] || fail "xvfb-run was not given a display and a key file"
[ "$(grep -c 'virtual screen' "$work/run.log")" -eq 1 ] ||
  fail "sh tools/run does not say in one line that the window runs on a virtual screen"
line=$(grep 'virtual screen' "$work/run.log")
for part in "virtual screen :$display " "DISPLAY=:$display XAUTHORITY=\"$key\" import -window root " \
  "Ctrl+C ends it"; do
  case $line in
    *"$part"*) ;;
    *) fail "the line '$line' does not say '$part'" ;;
  esac
done

cd "$copy" || fail "no copy"

# Code lines (indented by four spaces) that run the record tool; lines of its
# output start with "kolvaren-records:" and are left out.
commands() {
  sed -n 's/^    \([^ ]*kolvaren-records\) /\1 /p' "$1"
}
for readme in README.md examples/README.md; do
  commands "$readme" | while read -r program _; do
    [ -x "$program" ] || fail "$readme runs '$program', which the run command did not build"
  done || exit 1
done
[ -n "$(commands README.md)" ] || fail "README.md shows no record tool command"

run() {
  echo "+ $1" >&2
  sh -c "$1" || fail "'$1' failed"
}

run "$(commands README.md | grep -- ' --help$')" >/dev/null

# The example of "Making your own files", on the CSV the README shows.
sed -n '/^    brand,year,condition,price$/,/^$/s/^    //p' README.md >my-cars.csv
[ -s my-cars.csv ] || fail "README.md shows no car CSV"
commands README.md | grep ' my-cars.csv \| Cars.txt -$' >example
[ "$(wc -l <example)" -eq 2 ] || fail "README.md's example is not the two commands expected"
while read -r line; do run "$line"; done <example >dumped
cmp -s my-cars.csv dumped || fail "the example's car file does not read back as its CSV"

# The sample record files come out of their CSV as committed.
cp examples/Cars.txt examples/Zapros.txt "$work/"
commands examples/README.md >made
[ "$(wc -l <made)" -eq 2 ] || fail "examples/README.md does not show the two commands expected"
while read -r line; do run "$line"; done <made
cmp -s examples/Cars.txt "$work/Cars.txt" || fail "examples/Cars.txt differs from the committed file"
cmp -s examples/Zapros.txt "$work/Zapros.txt" || fail "examples/Zapros.txt differs from the committed file"
echo "PASS"
