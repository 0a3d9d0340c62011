#!/usr/bin/env bash
# Runs one end-to-end case: the script of the case folder on the simulated program, with the
# case's show, compared line by line with the expected trace (and exit status and errors).
#   run_case.sh LUMIVEX CASE_DIR [--update]
set -u
bin=$1 case=$2 update=${3:-}
shows=$(cd "$(dirname "$0")/shows" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$shows" "$work/shows"  # scripts may point the file list at "shows"
show=()
[ -f "$case/show" ] && show=("$shows/$(cat "$case/show")")
(cd "$work" && "$bin" --simulate --script "$case/script.txt" --trace "$work/trace" "${show[@]}" 2>"$work/stderr")
status=$?
want_status=0
[ -f "$case/status" ] && want_status=$(cat "$case/status")
if [ "$update" = "--update" ]; then
  cp "$work/trace" "$case/expected.trace"
  cp "$work/stderr" "$case/expected.stderr"
  exit 0
fi
fail=0
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"; fail=1
fi
if ! diff -u "$case/expected.trace" "$work/trace" | head -40; then fail=1; fi
if [ -f "$case/expected.stderr" ] && ! diff -u "$case/expected.stderr" "$work/stderr"; then fail=1; fi
exit $fail
