#!/bin/sh
# The manual pages render without a warning, and the record tool's page says
# what its --help says: its SYNOPSIS and DESCRIPTION hold the same words in
# the same order (the page fills the lines its own way).
#
# Usage: test_manual.sh TOOL TOOL_PAGE [PAGE...]
set -u
tool=$1
tool_page=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
export LC_ALL=C.UTF-8

for page in "$tool_page" "$@"; do
  MANWIDTH=80 man --warnings -l "$page" >"$work/out" 2>"$work/err" ||
    fail "man cannot render $page: $(cat "$work/err")"
  [ -s "$work/err" ] && fail "man warns about $page: $(cat "$work/err")"
  [ -s "$work/out" ] || fail "man renders $page empty"
done

# Words one per line, with the typographic hyphens and quotes groff may use
# taken back to plain ASCII and overstrike (bold) removed.
words() {
  sed -e 's/.\x08//g' -e 's/‐/-/g; s/−/-/g; s/’/'"'"'/g; s/‘/'"'"'/g' | tr -s ' \t\n' '\n\n\n' |
    sed '/^$/d'
}
"$tool" --help >"$work/help" || fail "$tool --help failed"
sed -n '1{/^Usage:$/d;p;};1!p' "$work/help" | words >"$work/help.words"
[ "$(head -n 1 "$work/help")" = "Usage:" ] || fail "--help does not start with Usage:"

MANWIDTH=1000 man -l "$tool_page" 2>/dev/null |
  sed -e 's/.\x08//g' | sed -n '/^SYNOPSIS$/,/^EXIT STATUS$/p' |
  sed -e '1d;$d' -e '/^DESCRIPTION$/d' | words >"$work/page.words"
[ -s "$work/page.words" ] || fail "$tool_page has no SYNOPSIS up to EXIT STATUS"
if ! cmp -s "$work/help.words" "$work/page.words"; then
  diff "$work/help.words" "$work/page.words"
  fail "the manual page and --help differ (< --help, > manual page)"
fi
echo "PASS"
