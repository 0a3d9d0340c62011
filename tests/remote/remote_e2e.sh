#!/usr/bin/env bash
# The real program (window offscreen, real clock) takes remote control on 127.0.0.1 from
# independent senders: oscsend of liblo-tools over UDP and TCP, and the test's own Art-Net and
# sACN desk (dmx_send). Every OSC address and every DMX channel of the guide's tables must show
# in the trace as the action it stands for; bad messages are counted there and never open a box;
# a fader resting within its deadband changes nothing; DMX that stops is lost and, with
# --dmx-loss MS:blackout, blacks the output out; a TCP client that drops blacks out; a sender
# outside --remote-allow is refused. Each check waits for its line, with a deadline only as a
# failure bound.
#   tests/remote/remote_e2e.sh build/lumivex build/tests/dmx_send
set -u -o pipefail  # no pipeline may hide a failing check
bin=$(realpath "$1")
desk=$(realpath "$2")
if ! command -v oscsend > /dev/null; then
  echo "SKIPPED: oscsend (Debian's liblo-tools) is not installed"
  exit 0
fi
work=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
prog=
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
shows=$(cd "$(dirname "$0")/../e2e/shows" && pwd)
cp -r "$shows" "$work/shows"
port=$((47000 + $$ % 2000))

fail() {
  echo "FAIL: $*"
  echo "--- standard error of the program:"
  cat "$work/err"
  echo "--- remote lines of the trace:"
  grep '^remote' "$work/trace" 2> /dev/null | tail -n 40
  exit 1
}

# Waits until the trace holds the line, at most 20 s.
expect() {
  for _ in $(seq 1 400); do
    grep -qxF -- "$1" "$work/trace" 2> /dev/null && return 0
    kill -0 "$prog" 2> /dev/null || fail "the program ended before '$1'"
    sleep 0.05
  done
  fail "no line '$1' in the trace"
}
absent() { ! grep -qxF -- "$1" "$work/trace" || fail "the trace has '$1'"; }
osc() { oscsend 127.0.0.1 "$port" "$@" || fail "oscsend $*"; }

# start OPTIONS...: the program with the shows folder in its file list, once it hears OSC (its
# answer to the first message is the line $ready).
ready="remote set sb16 99"
start() {
  : > "$work/trace"
  printf 'folder shows\nwait 600000\nquit\n' > "$work/script.txt"
  (cd "$work" && exec "$bin" --device virtual --osc "$port" --trace "$work/trace" \
    --script "$work/script.txt" "$@" 2> "$work/err") &
  prog=$!
  # Listening once a message is heard.
  for _ in $(seq 1 200); do
    oscsend 127.0.0.1 "$port" /lumivex/control/sb16 i 99 2> /dev/null
    grep -qxF "$ready" "$work/trace" 2> /dev/null && return 0
    kill -0 "$prog" 2> /dev/null || fail "the program did not start"
    sleep 0.1
  done
  fail "the program never heard OSC on port $port"
}
quit() {
  # Exit is the operator's alone: a remote's click on it is refused and counted, and the ending
  # signal ends the program.
  osc /lumivex/click/Beenden1
  expect "remote bad: Beenden1 may not be reached by remote control"
  kill -TERM "$prog"
  wait "$prog" || fail "the program ended with status $?"
  prog=
  ! grep -q '^message' "$work/trace" || fail "a message box opened: $(grep '^message' "$work/trace")"
}

echo "== OSC over UDP and TCP, and Art-Net"
start --dmx artnet:0:1 --dmx-loss 1000:blackout
osc /lumivex/control/sb16 i 80;      expect "remote set sb16 80"
osc /lumivex/control/cb4 T;          expect "remote set cb4 1"
osc /lumivex/control/bs3 i 1;        expect "remote set bs3 1"
osc /lumivex/control/rb3 i 1;        expect "remote bad: rb3 may not be reached by remote control"
osc /lumivex/click/Hex3781;          expect "remote bad: Hex3781 may not be reached by remote control"
osc /lumivex/control/sb16 f 61.5;    expect "remote set sb16 62"
osc /lumivex/control/sb16 i 500;     expect "remote bad: sb16 500 out of range 1..100"
osc /lumivex/control/nothing i 1;    expect "remote bad: no control named 'nothing'"
osc /lumivex/nowhere;                expect "remote bad: unknown address /lumivex/nowhere"
osc /lumivex/show s one;             expect "remote bad: /lumivex/show: argument of type 's'"
osc /lumivex/show i 1;               expect "remote show 1"
osc /lumivex/blackout;               expect "remote blackout"
osc /lumivex/arm;                    expect "remote arm"
osc /lumivex/key s q;                expect "remote key Q"
osc /lumivex/start f 1.0;            expect "remote Start"
osc /lumivex/stop;                   expect "remote Stop"
osc /lumivex/click/Button1;          expect "remote click Button1"
osc /lumivex/click/Button2 f 0.0     # a button let go: nothing
osc /lumivex/click/Button2 f 1.0;    expect "remote click Button2"
absent "remote bad: /lumivex/click/Button2 f 0.0"

oscsend "osc.tcp://127.0.0.1:$port" /lumivex/control/sb16 i 42 || fail "oscsend over TCP"
expect "remote set sb16 42"
expect "remote OSC TCP client 127.0.0.1 dropped"
expect "remote blackout: OSC TCP client dropped"
osc /lumivex/arm

# The desk's fixture at address 1, channel by channel.
"$desk" artnet 6454 0 "1=51,2=0,3=0,4=0,5=0,6=0,7=0,8=0" || fail "dmx_send"
expect "remote DMX 1=51: set sb16 20"
"$desk" artnet 6454 0 "1=52"   # within the deadband of 51
"$desk" artnet 6454 0 "1=60"
expect "remote DMX 1=60: set sb16 24"
absent "remote DMX 1=52: set sb16 20"
"$desk" artnet 6454 0 "1=60,2=2";                 expect "remote show 1"
"$desk" artnet 6454 0 "1=60,2=2,4=255";           expect "remote DMX 4=255: set sb2 2000"
"$desk" artnet 6454 0 "1=60,2=2,4=255,5=100";     expect "remote DMX 5=100: set cb3 1"
"$desk" artnet 6454 0 "1=60,2=2,4=255,5=200";     expect "remote DMX 5=200: set cb33 1"
"$desk" artnet 6454 0 "1=60,2=2,4=255,5=200,6=255"; expect "remote DMX 6=255: set sb6 33"
"$desk" artnet 6454 0 "1=60,2=2,4=255,5=200,6=255,7=255"; expect "remote DMX 7=255: set sb17 30"
"$desk" artnet 6454 0 "1=60,2=2,4=255,5=200,6=255,7=255,8=128"; expect "remote DMX 8=128: set cb5 1"
"$desk" artnet 6454 0 "1=60,2=2,4=255,5=200,6=255,7=255,8=128,9=255,10=2,11=64"
expect "remote DMX zone parallel offset 255,-253 size 50"
"$desk" artnet 6454 0 "1=60,2=2,4=255,5=200,6=255,7=255,8=128,9=255,10=2,11=64,12=100"
expect "remote DMX 12=100: colour Yellow"
"$desk" artnet 6454 0 "1=60,2=2,3=200";           expect "remote DMX 3=200: blackout"
"$desk" artnet 6454 0 "1=60,2=2,3=0"
"$desk" artnet 6454 1 "1=255"  # another universe: nothing
"$desk" artnet 6454 0 "1=255"; expect "remote DMX 1=255: set sb16 100"
# The desk goes silent: lost after its time, and blacked out.
"$desk" artnet 6454 0 "1=255" 20 23
expect "remote DMX lost: blackout"
quit

echo "== sACN, and a sender outside the allowed list"
start --dmx sacn:5:20 --remote-allow 127.0.0.1 --osc-tcp-drop hold
"$desk" sacn 5568 5 "20=51" 1 0 10;     expect "remote DMX 20=51: set sb16 20"
"$desk" sacn 5568 6 "20=255" 1 0 11     # another universe
"$desk" sacn 5568 5 "20=51,26=255" 1 0 9  # behind the last frame: out of order
"$desk" sacn 5568 5 "20=51,26=128" 1 0 11; expect "remote DMX 26=128: set sb17 15"
absent "remote DMX 20=255: set sb16 100"
absent "remote DMX 26=255: set sb17 30"
oscsend "osc.tcp://127.0.0.1:$port" /lumivex/control/sb16 i 42 || fail "oscsend over TCP"
expect "remote OSC TCP client 127.0.0.1 dropped"
absent "remote blackout: OSC TCP client dropped"
quit
ready="remote bad: OSC from 127.0.0.1, not an allowed sender"
start --remote-allow 10.20.30.40
absent "remote set sb16 99"
kill "$prog"; wait "$prog" 2> /dev/null; prog=
# A list of allowed senders that cannot be read, or none at all, never means every sender: the
# program does not start (nothing listens) and says why.
for allow in "127.0.0.2,10.0.0.300" ""; do
  (cd "$work" && exec timeout 60 "$bin" --device virtual --osc "$port" --remote-allow "$allow" \
    > /dev/null 2> "$work/err" < /dev/null)
  rc=$?
  [ $rc -eq 2 ] || fail "--remote-allow '$allow' ended with $rc, not 2"
  grep -q "^lumivex: --remote-allow $allow: .*; Lumivex does not start$" "$work/err" ||
    fail "--remote-allow '$allow' did not say why"
done
echo "remote control: every address and channel did what it says"
