#!/usr/bin/env bash
# The frame engine benchmark still runs: bench/frame_engine_bench.sh for 1 s a row, without its
# goals, over the rows that need no X server (the modal box with BLACKOUT, one Ether Dream, the
# output beside the port menu's choice), and each of their figures must have been taken: a
# number, not "-" (a figure that could not be taken). What the figures are is the benchmark's
# business, not this test's.
#   tests/net/frame_engine_bench_smoke.sh build/lumivex build/tests/net_emulator build/bench/frame_bench_tool
set -u -o pipefail
here=$(dirname "$0")
table=$(bash "$here/../../bench/frame_engine_bench.sh" "$1" "$2" "$3" -s 1 -r 1,3,6 --no-goals) || {
  echo "FAIL: the benchmark ended with status $?"
  exit 1
}
echo "$table"
fail=0
# ROW PATTERN: one line of that row whose measure matches, with a number as its figure (the
# table's columns: the row in 3 characters, the measure in 72, the figure in 9).
expect() {
  local line
  line=$(grep -E "^$1 +.*$2" <<< "$table" | head -n 1)
  if [ -z "$line" ]; then
    echo "FAIL: no figure of row $1 matching '$2'"
    fail=1
  elif ! [[ $(cut -c 78-86 <<< "$line") =~ ^\ *[0-9]+(\.[0-9]+)?$ ]]; then
    echo "FAIL: row $1 '$2' has no figure: $line"
    fail=1
  fi
}
for output in left idn right; do
  expect 1 "$output, share of its rate"
  expect 1 "$output, picture changes"
  expect 1 "$output, BLACKOUT"
done
expect 3 "CPU per point received"
expect 6 "streams begun again"
expect 6 "share of its rate"
expect 6 "time between picture changes"
[ "$fail" = 0 ] && echo PASS
exit "$fail"
