#!/usr/bin/env bash
# The real program (window offscreen, real clock) plays a show of 300 points at 20,000 points/s
# to an emulated Ether Dream on 127.0.0.1 that goes away during the show and comes back 2 s
# later. The program must carry on without a message box, reconnect by itself within 3 s of the
# converter's return (the one time bound here: the program's pauses between attempts are 0.5 s,
# then growing, so the attempt after a 2 s absence comes about 1.5 s after the return), say so on
# standard error ("...; reconnecting", then "...: plays again"), play on to the returned
# converter, and Stop must then stop the returned converter (its playback idle while the program
# is still connected, the stop command among the last it received).
# With "output" the Ether Dream is not the converter in use but an output beside the port menu's
# choice (the virtual converter), kept in the outputs file as "Stage": the same must hold, and
# standard error names the output.
#   tests/net/reconnect_e2e.sh build/lumivex build/tests/net_emulator [output]
set -u -o pipefail  # no pipeline may hide a failing check
bin=$(realpath "$1")
emulator=$(realpath "$2")
mode=${3:-in-use}
work=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
prog=
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2> /dev/null
  [ -n "${EMU_PID:-}" ] && kill "$EMU_PID" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- standard error of the program:"
  cat "$work/err"
  echo "--- trace:"
  grep -v '^out ' "$work/trace" 2> /dev/null | head -n 40
  exit 1
}

source "$(dirname "$0")/circle_show.sh"
write_circle_show "$work/circle.mot"

# Stop comes long after the test has seen the reconnection; the snapshot right after it tells
# the test that Stop was clicked, and the program stays connected for a while after it.
cat > "$work/script.txt" << EOF
click Button1
wait 30000
click Button2
snapshot $work/stopped.png
wait 8000
quit
EOF

coproc EMU { exec "$emulator" etherdream 0; }
read -r -t 10 -u "${EMU[0]}" word port || fail "the emulator did not start"
[ "$word" = port ] || fail "the emulator said '$word $port'"
echo "emulated Ether Dream on 127.0.0.1:$port"

reply=
emu() {
  echo "$1" >&"${EMU[1]}"
  read -r -t 10 -u "${EMU[0]}" reply || fail "the emulator did not answer '$1'"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$reply"; }
now_ms() { date +%s%3N; }
# Polls the emulator's report until CONDITION (an expression over field values) holds, at most
# SECONDS; the last report stays in $reply.
poll() {  # SECONDS CONDITION
  local deadline=$(($(now_ms) + $1 * 1000))
  while :; do
    emu report
    eval "$2" 2> /dev/null && return 0
    [ "$(now_ms)" -gt "$deadline" ] && return 1
    sleep 0.05
  done
}

if [ "$mode" = output ]; then
  printf 'output=Stage\ndevice=etherdream:127.0.0.1:%s\n' "$port" > "$work/3.1-outputs.dat"
  devices=(--device virtual)
  name=Stage
else
  devices=(--device "etherdream:127.0.0.1:$port")
  name="Ether Dream 127.0.0.1:$port"
fi
(cd "$work" && exec "$bin" "${devices[@]}" --script script.txt \
  --trace trace circle.mot > /dev/null 2> err) &
prog=$!

poll 30 '[ "$(field received)" -gt 20000 ] && [ "$(field playback)" = playing ]' ||
  fail "the converter did not play 1 s of points: $reply"
echo "playing: $reply"

emu away
sleep 2
emu back
back_ms=$(now_ms)
# Within 3 s of the return: connected, playing, and points arrived.
poll 3 '[ "$(field received)" -gt 0 ] && [ "$(field playback)" = playing ]' ||
  fail "the returned converter did not play within 3 s: $reply"
echo "reconnected $(($(now_ms) - back_ms)) ms after the return: $reply"
first=$(field received)
# It plays on: another second of points and more.
poll 20 '[ "$(field received)" -gt $((first + 20000)) ] && [ "$(field playback)" = playing ]' ||
  fail "the returned converter stopped getting points: $reply"
echo "plays on: $reply"
# One line each, with the time and the converter's name: the failure, then the return.
time='[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
grep -q "^lumivex: $time $name: .*; reconnecting\$" "$work/err" ||
  fail "standard error does not say '$name: ...; reconnecting' with the time"
for _ in $(seq 1 100); do
  grep -q ": plays again" "$work/err" && break
  sleep 0.1
done
awk '/; reconnecting/ { away = 1 } away && /: plays again/ { back = 1 } END { exit !back }' \
  "$work/err" ||
  fail "standard error does not say 'plays again' after 'reconnecting'"
grep -q "^lumivex: $time $name: plays again\$" "$work/err" ||
  fail "standard error does not say '$name: plays again' with the time"
[ "$(grep -c ': plays again$' "$work/err")" = 1 ] || fail "'plays again' was said more than once"

for _ in $(seq 1 600); do
  [ -e "$work/stopped.png" ] && break
  kill -0 "$prog" 2> /dev/null || fail "the program ended before Stop"
  sleep 0.1
done
[ -e "$work/stopped.png" ] || fail "Stop was not clicked within 60 s"
poll 5 '[ "$(field playback)" = idle ]' || fail "Stop did not stop the returned converter: $reply"
[ "$(field connected)" = 1 ] || fail "the program is not connected any more after Stop: $reply"
[ "$(field stops)" -ge 1 ] && [ "$(field data_after_last_stop)" = 0 ] ||
  fail "the returned converter did not receive a stop after its last points: $reply"
echo "after Stop: $reply"

wait "$prog"
status=$?
prog=
[ "$status" = 0 ] || fail "the program ended with status $status"
if grep -q '^message ' "$work/trace"; then
  fail "a message box opened: $(grep '^message ' "$work/trace")"
fi
[ "$(field generation)" = 2 ] || fail "the emulator's report: $reply"
echo "standard error:"
cat "$work/err"
echo "PASS"
