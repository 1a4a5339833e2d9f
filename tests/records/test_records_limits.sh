#!/bin/sh
# The built record tool under address-space limits (prlimit --as), black-box:
# - it converts a 10 MB file both ways within a limit far below that file's
#   size held in memory, because it streams;
# - under a limit that leaves no room for its working buffers it says "out of
#   memory", exits with status 1 and writes nothing, instead of aborting.
# The limits are measured, not guessed: first the smallest limit (to 64 KiB)
# under which the tool starts and prints its help. Running the tool under a
# given limit is deterministic, so the test is too.
#
#   test_records_limits.sh TOOL   (TOOL built without sanitizers)
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs the tool under an address-space limit; the status goes to $status.
limited() {
  limit=$1
  shift
  status=0
  prlimit --as="$limit" "$tool" "$@" || status=$?
}

lo=0
hi=$((512 << 20))
limited $hi --help >/dev/null 2>&1
[ "$status" -eq 0 ] || fail "the tool does not start even under 512 MiB"
while [ $((hi - lo)) -gt 65536 ]; do
  mid=$(((lo + hi) / 2 / 65536 * 65536))
  limited $mid --help >/dev/null 2>&1
  if [ "$status" -eq 0 ]; then hi=$mid; else lo=$mid; fi
done
start=$hi
echo "the tool starts within $((start >> 10)) KiB of address space"

# 250,000 cars, 10 MB of CSV. Held whole in memory, with the rows read from it
# and the output built beside it, they would need several times that.
awk 'BEGIN {
  print "brand,year,condition,price"
  for (i = 0; i < 250000; i++) printf "\"Лада, %d\",%d,Хорошее,%d\n", i % 1000, 1990 + i % 30, i
}' >"$dir/big.csv"
streaming=$((start + (24 << 20)))
limited $streaming cars-from-csv "$dir/big.csv" "$dir/big.dat" 2>"$dir/err"
[ "$status" -eq 0 ] || fail "cars-from-csv under $((streaming >> 20)) MiB: status $status: $(cat "$dir/err")"
[ "$(wc -c <"$dir/big.dat")" -eq $((250000 * 56)) ] || fail "big.dat does not hold 250000 cars"
limited $streaming cars-to-csv "$dir/big.dat" - >"$dir/back.csv" 2>"$dir/err"
[ "$status" -eq 0 ] || fail "cars-to-csv under $((streaming >> 20)) MiB: status $status: $(cat "$dir/err")"
cmp -s "$dir/big.csv" "$dir/back.csv" || fail "the dump of big.dat differs from big.csv"
echo "a $(($(wc -c <"$dir/big.csv") >> 20)) MiB CSV converts both ways within $((streaming >> 20)) MiB"
rm "$dir/big.dat" "$dir/back.csv"

# Just above what starting takes, there is no room for the working buffers.
# The input is larger than that room too, so reading it whole cannot work either.
tight=$((start + (256 << 10)))
head -c 2000000 "$dir/big.csv" | sed '$d' >"$dir/in.csv"
rm "$dir/big.csv"
printf 'old bytes' >"$dir/old.dat"
for output in new.dat old.dat -; do
  target=$dir/$output
  [ "$output" = - ] && target=-
  limited $tight cars-from-csv "$dir/in.csv" "$target" >"$dir/out" 2>"$dir/err"
  [ "$status" -eq 1 ] || fail "output $output: status $status, not 1: $(cat "$dir/err")"
  grep -q '^kolvaren-records: out of memory$' "$dir/err" ||
    fail "output $output: no out-of-memory message: $(cat "$dir/err")"
  grep -q 'nothing was written' "$dir/err" || fail "output $output: no 'nothing was written'"
  [ ! -s "$dir/out" ] || fail "output $output: something went to standard output"
  [ "$(ls -A "$dir" | sort | tr '\n' ' ')" = "err in.csv old.dat out " ] ||
    fail "output $output: files left: $(ls -A "$dir")"
  [ "$(cat "$dir/old.dat")" = "old bytes" ] || fail "output $output: old.dat changed"
done
echo "under $((tight >> 10)) KiB every run says 'out of memory' and writes nothing"
