#!/bin/sh
# The Debian package as a user meets it: builds it with tools/package into a
# scratch folder, installs it with dpkg -i, checks what it put in place (the
# desktop entry and an icon the hicolor theme resolves for it, the AppStream
# data, both manual pages), runs the installed record tool and starts the
# installed program on a private virtual screen until its window shows, with
# its icon; then purges the package and checks that nothing of it is left.
#
# It installs into the system, so it needs root and runs alone: tools/test
# runs it last. A package left installed by an earlier run is purged first;
# a failure or an interruption purges too.
#
# Usage: test_package.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
package=kolvaren
app_id=org.kolvaren.Kolvaren
caption="Класс-массив: Kolvaren"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 0
fi

installed() {
  dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'
}

work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  if installed; then
    echo "Purging $package"
    dpkg --purge "$package" >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

fail() {
  echo "FAIL: $*"
  exit 1
}

if installed; then
  echo "$package is installed from an earlier run: purging it first"
  dpkg --purge "$package" || fail "cannot purge the $package left installed"
fi

start=$(date +%s)
sh "$source_dir/tools/package" "$work/out" >"$work/package.log" 2>&1 || {
  tail -n 40 "$work/package.log"
  fail "tools/package failed"
}
echo "Built in $(($(date +%s) - start)) s"
sed -n '/^== lintian$/,/^== lintian: /p' "$work/package.log"
set -- "$work/out/${package}_"*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "tools/package left no single .deb in $work/out"
deb=$1
echo "Installing $(basename "$deb")"

dpkg -i "$deb" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  fail "dpkg -i failed"
}
dpkg -L "$package" >"$work/paths" || fail "dpkg -L lists nothing after installing"
# Only the package's own files: folders such as /usr/bin are shared.
while read -r path; do
  [ -d "$path" ] || echo "$path"
done <"$work/paths" >"$work/files"

for program in /usr/bin/Kolvaren /usr/bin/kolvaren-records; do
  [ -x "$program" ] || fail "$program is not installed"
done

desktop=/usr/share/applications/$app_id.desktop
[ -f "$desktop" ] || fail "$desktop is not installed"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx "Exec=Kolvaren" "$desktop" || fail "$desktop does not start Kolvaren"

# The icon as a desktop's menu finds it: a file named after Icon=
# in one of the folders hicolor's index.theme lists.
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -n "$icon" ] || fail "$desktop names no icon"
found=""
for dir in $(sed -n 's/^\(Scaled\)\{0,1\}Directories=//p' /usr/share/icons/hicolor/index.theme |
  tr ',' ' '); do
  for ext in png svg xpm; do
    [ -f "/usr/share/icons/hicolor/$dir/$icon.$ext" ] && found="$dir/$icon.$ext"
  done
done
[ -n "$found" ] || fail "Icon=$icon does not resolve in the hicolor theme"
echo "Icon=$icon resolves to /usr/share/icons/hicolor/$found"

metainfo=/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

for page in Kolvaren kolvaren-records; do
  where=$(man -w "$page" 2>/dev/null) || fail "man does not find $page"
  echo "man $page: $where"
  LC_ALL=C.UTF-8 MANWIDTH=80 man "$page" 2>"$work/man.err" | grep -q '^NAME' ||
    fail "man $page shows no page"
  [ -s "$work/man.err" ] && fail "man $page warns: $(cat "$work/man.err")"
done

kolvaren-records --help >"$work/help" || fail "the installed kolvaren-records --help failed"
[ "$(head -n 1 "$work/help")" = "Usage:" ] || fail "kolvaren-records --help shows no usage"

# The installed program on a virtual screen, started the way the desktop
# entry starts it, until its window shows; the window carries the icon, which
# proves the SVG plugins the package depends on are there.
cat >"$work/window.sh" <<EOS
cd "$work" || exit 1
Kolvaren >"$work/program.log" 2>&1 &
echo \$! >"$work/program.pid"
deadline=\$((\$(date +%s) + 120))
until window=\$(xdotool search --name "^$caption\\\$" 2>/dev/null | head -n 1) && [ -n "\$window" ]; do
  if ! kill -0 \$(cat "$work/program.pid") 2>/dev/null || [ "\$(date +%s)" -ge "\$deadline" ]; then
    echo "the window \"$caption\" did not show"
    cat "$work/program.log"
    exit 1
  fi
  sleep 0.2
done
echo "The window shows: \$(xdotool getwindowgeometry "\$window" | tr '\n' ' ')"
deadline=\$((\$(date +%s) + 60))
until xprop -id "\$window" _NET_WM_ICON 2>/dev/null | grep -q '^_NET_WM_ICON(CARDINAL) = '; do
  if [ "\$(date +%s)" -ge "\$deadline" ]; then
    echo "the window has no icon"
    exit 1
  fi
  sleep 0.2
done
echo "The window has its icon"
EOS
sh "$here/../app/on_virtual_screen.sh" 1280x1024 sh "$work/window.sh" || {
  program_pid=$(cat "$work/program.pid" 2>/dev/null)
  fail "the installed Kolvaren did not show its window"
}
program_pid=$(cat "$work/program.pid")
kill "$program_pid" 2>/dev/null
program_pid=""

dpkg --purge "$package" >"$work/purge.log" 2>&1 || {
  cat "$work/purge.log"
  fail "dpkg --purge failed"
}
installed && fail "$package is still installed after dpkg --purge"
[ -z "$(dpkg -L "$package" 2>/dev/null)" ] || fail "dpkg -L still lists files after the purge"
left=""
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then left="$left $path"; fi
done <"$work/files"
[ -z "$left" ] || fail "left behind after the purge:$left"
[ -e /usr/share/doc/$package ] && fail "/usr/share/doc/$package is left after the purge"
echo "Purged: none of its $(wc -l <"$work/files") files is left"
echo "PASS ($(($(date +%s) - start)) s)"
