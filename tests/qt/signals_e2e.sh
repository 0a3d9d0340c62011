#!/usr/bin/env bash
# The real program, with its window on the offscreen platform, killed with each signal while a
# show plays through the virtual converter on the parallel port at 0x3BC (the control port is
# 958; "out 958 1" raises the blanking line: the park). The trace must end with the park:
#  - SIGTERM, SIGINT, SIGHUP, SIGQUIT end the program as Exit does: exit status 0, the trace
#    names the signal and ends with Exit's closing sequence, parked;
#  - SIGSEGV, SIGBUS, SIGFPE, SIGABRT park the beam in the handler, and the signal then ends the
#    program (status 128 + the signal): the trace names the signal and ends with the park.
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
ulimit -c 0  # the crash signals are meant: no core files
header() { printf '%s\r\n' 150 0 0 100 "0000000000 0" 1 1 1 1 0 360 1 1 1 1 1 1 1 1 1 ""; }
# A square of lit points (colour 2): every point of the picture lights the beam.
{ header; printf '%s\r\n' 023C3C 02643C 028C3C 028C64 028C8C 02648C 023C8C 023C64; } >"$work/lit.mot"
printf 'set sb16 100\nclick Button1\nwait 600000\n' >"$work/play.txt"
fail=0
for sig in TERM INT HUP QUIT SEGV BUS FPE ABRT; do
  num=$(kill -l "$sig")
  trace="$work/$sig.trace"
  (cd "$work" && exec "$bin" --device virtual --script play.txt --trace "$trace" lit.mot \
    >/dev/null 2>"$work/$sig.err") &
  pid=$!
  # Until the show plays: the trace has grown past what start-up writes.
  for _ in $(seq 1 100); do
    [ -f "$trace" ] && [ "$(stat -c %s "$trace")" -gt 200000 ] && break
    sleep 0.1
  done
  kill -s "$sig" "$pid"
  wait "$pid"
  status=$?
  case $sig in
    TERM | INT | HUP | QUIT) want=0 ;;
    *) want=$((128 + num)) ;;
  esac
  last=$(tail -n 1 "$trace")
  after=$(sed -n "/^signal $num\$/,\$p" "$trace" | tail -n +2)
  if [ "$status" != "$want" ]; then
    echo "SIG$sig: exit status $status, expected $want"; fail=1
  elif ! grep -qx "signal $num" "$trace"; then
    echo "SIG$sig: the trace does not name the signal"; fail=1
  elif [ "$last" != "out 958 1" ]; then
    echo "SIG$sig: the trace ends with '$last', not the park 'out 958 1'"; fail=1
  elif [ -z "$after" ]; then
    echo "SIG$sig: nothing was written to the port after the signal"; fail=1
  else
    echo "SIG$sig: exit status $status, $(echo "$after" | wc -l) port writes after the signal, ending parked"
  fi
done
exit $fail
