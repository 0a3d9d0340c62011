#!/usr/bin/env bash
# Runs one end-to-end case: the script of the case folder on the simulated program, with the
# case's show, compared line by line with the expected trace (and exit status and errors).
#   run_case.sh LUMIVEX CASE_DIR [--update]
set -u -o pipefail  # no pipeline may hide a failing comparison
bin=$(realpath "$1") case=$(realpath "$2") update=${3:-}
shows=$(cd "$(dirname "$0")/shows" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$shows" "$work/shows"  # scripts may point the file list at "shows"
# A case may bring the projection zones file of the start directory.
[ -f "$case/3.1-zones.dat" ] && cp "$case/3.1-zones.dat" "$work/3.1-zones.dat"
show=()
# The show is named relative to the run's folder, so that messages naming it are the same
# wherever the tests run.
[ -f "$case/show" ] && show=("shows/$(cat "$case/show")")
(cd "$work" && "$bin" --simulate --script "$case/script.txt" --trace "$work/trace" "${show[@]}" 2>"$work/stderr")
status=$?
[ -f "$work/trace" ] || : >"$work/trace"  # a run that wrote nothing compares as an empty trace
# Messages that name the run's folder name it as START, the same on every run.
sed -i "s|$work|START|g" "$work/trace" "$work/stderr"
want_status=0
[ -f "$case/status" ] && want_status=$(cat "$case/status")
if [ "$update" = "--update" ]; then
  cp "$work/trace" "$case/expected.trace"
  cp "$work/stderr" "$case/expected.stderr"
  rm -f "$case/expected.trace.actual" "$case/expected.stderr.actual"
  exit 0
fi
fail=0
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"; fail=1
fi
# A mismatch fails the case and leaves what the run gave beside what it should give, for review;
# only --update accepts a new trace. The first lines of the difference are shown here.
compare() {  # compare EXPECTED ACTUAL
  if cmp -s "$1" "$2"; then
    rm -f "$1.actual"
    return 0
  fi
  cp "$2" "$1.actual"
  echo "mismatch: $1 (the run's output is in $1.actual)"
  diff -u "$1" "$2" >"$work/diff" || true
  sed -n 1,40p "$work/diff"
  return 1
}
if [ ! -f "$case/expected.trace" ]; then
  echo "no expected trace in $case (run with --update to make one)"; fail=1
elif ! compare "$case/expected.trace" "$work/trace"; then
  fail=1
fi
if [ -f "$case/expected.stderr" ] && ! compare "$case/expected.stderr" "$work/stderr"; then fail=1; fi
exit $fail
