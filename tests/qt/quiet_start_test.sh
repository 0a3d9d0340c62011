#!/usr/bin/env bash
# Standard error of the real program with its window, started as an operator starts it:
#  1. a normal start (offscreen, under Xvfb, and with a JACK server running) writes only lines of
#     the program's own ("lumivex: ..."), none of the MIDI service, JACK or Qt, and says at most
#     once that MIDI input is off;
#  2. real errors still reach standard error: a bad script, a trace file that cannot be written,
#     an unknown option;
#  3. --verbose brings the libraries' details back.
# Qt is made to warn on purpose: XDG_RUNTIME_DIR is unset, and there is no sound server.
set -u -o pipefail  # no pipeline may hide a failing check
bin=$1
work=$(mktemp -d)
jackd_pid=
cleanup() {
  if [ -n "$jackd_pid" ]; then kill "$jackd_pid" 2>/dev/null; wait "$jackd_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
unset XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=offscreen
mkdir -p "$work/start"
printf 'wait 300\nquit\n' > "$work/idle.txt"
printf 'wait 300\nfrobnicate 1\n' > "$work/bad.txt"
fail=0

# run NAME EXIT COMMAND...: runs the program in the start directory with a time limit, keeps its
# standard error in $work/NAME.err and checks the exit status.
run() {
  local name=$1 want=$2
  shift 2
  (cd "$work/start" && timeout 60 "$@" 2> "$work/$name.err" > /dev/null)
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: exit status $got, expected $want; standard error:"
    sed 's/^/    /' "$work/$name.err"
    fail=1
    return 1
  fi
}

# quiet NAME: every line of standard error is the program's own, and MIDI is mentioned at most once.
quiet() {
  local name=$1 foreign midi
  foreign=$(grep -v '^lumivex: ' "$work/$name.err")
  midi=$(grep -c 'MIDI' "$work/$name.err")
  if [ -n "$foreign" ] || grep -q '^$' "$work/$name.err" || [ "$midi" -gt 1 ]; then
    echo "FAIL $name: standard error holds more than the program's own lines:"
    sed 's/^/    /' "$work/$name.err"
    fail=1
  else
    echo "ok $name: $(wc -l < "$work/$name.err") line(s), all the program's own$(
      [ -s "$work/$name.err" ] && printf ': %s' "$(tr '\n' ' ' < "$work/$name.err")")"
  fi
}

# 1. Normal starts.
run offscreen 0 "$bin" --device virtual --script "$work/idle.txt" && quiet offscreen
if command -v xvfb-run > /dev/null; then
  run xvfb 0 env -u QT_QPA_PLATFORM xvfb-run -a "$bin" --device virtual --script "$work/idle.txt" &&
    quiet xvfb
else
  echo "SKIPPED xvfb: xvfb-run is not installed"
fi
if [ -r /dev/snd/seq ]; then
  echo "SKIPPED jack-server: this machine has an ALSA sequencer, so JACK is not used"
elif ! command -v jackd > /dev/null; then
  echo "SKIPPED jack-server: jackd is not installed"
else
  # A dummy server under a name of its own, so that runs side by side do not meet.
  export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  export JACK_DEFAULT_SERVER=lumivex-quiet-$$
  jackd --no-realtime -d dummy -r 48000 -p 256 > /dev/null 2>&1 &
  jackd_pid=$!
  socket=/dev/shm/jack-$(id -u)/$JACK_DEFAULT_SERVER/jack_0
  for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
  if [ -S "$socket" ]; then
    if run jack-server 0 "$bin" --device virtual --script "$work/idle.txt"; then
      quiet jack-server
      if grep -q 'MIDI' "$work/jack-server.err"; then
        echo "FAIL jack-server: MIDI input reported off although a JACK server runs"
        fail=1
      fi
    fi
  else
    echo "SKIPPED jack-server: the dummy JACK server did not start here"
  fi
  kill "$jackd_pid" 2>/dev/null
  wait "$jackd_pid" 2>/dev/null
  jackd_pid=
  unset JACK_DEFAULT_SERVER
fi

# 2. Real errors are still written.
# error NAME PATTERN EXIT ARGS...: the run ends with EXIT and its standard error matches PATTERN.
error() {
  local name=$1 pattern=$2 want=$3
  shift 3
  run "$name" "$want" "$bin" "$@" || return
  if grep -q -- "$pattern" "$work/$name.err"; then
    echo "ok $name: $(grep -m1 -- "$pattern" "$work/$name.err")"
  else
    echo "FAIL $name: no line matching '$pattern' on standard error:"
    sed 's/^/    /' "$work/$name.err"
    fail=1
  fi
}
error bad-script '^lumivex: .*frobnicate' 2 --device virtual --script "$work/bad.txt"
error unwritable-trace '^lumivex: .*nowhere/trace' 2 --device virtual --script "$work/idle.txt" \
  --trace "$work/nowhere/trace"
error unknown-option '^lumivex: unknown option --frobnicate' 2 --frobnicate

# 3. --verbose: Qt's warnings (the missing runtime directory) and, where JACK is consulted, its own.
if run verbose 0 "$bin" --device virtual --verbose --script "$work/idle.txt"; then
  if grep -q -e '^QStandardPaths' -e '^qt\.' "$work/verbose.err"; then
    echo "ok verbose: Qt's messages are written"
  else
    echo "FAIL verbose: no message of Qt on standard error:"
    sed 's/^/    /' "$work/verbose.err"
    fail=1
  fi
  if [ -r /dev/snd/seq ]; then
    echo "SKIPPED verbose JACK details: this machine has an ALSA sequencer, so JACK is not asked"
  elif ! ldconfig -p >"$work/libraries" || ! grep -q 'libjack\.so\.0' "$work/libraries"; then
    echo "SKIPPED verbose JACK details: JACK is not installed"
  elif ! grep -q '^lumivex: MIDI input is off' "$work/verbose.err"; then
    echo "SKIPPED verbose JACK details: a JACK server runs here, so JACK has nothing to report"
  elif grep -v '^lumivex: ' "$work/verbose.err" >"$work/foreign.err" &&
    grep -q -i 'server' "$work/foreign.err"; then
    echo "ok verbose: JACK's messages are written"
  else
    echo "FAIL verbose: no message of JACK on standard error:"
    sed 's/^/    /' "$work/verbose.err"
    fail=1
  fi
fi

exit $fail
