#!/usr/bin/env bash
# Remote control under a flood: the real program (window offscreen) plays a show of 300 lit
# points at its set rate (PPS 2000: 20,000 points/s) to the emulated Ether Dream on 127.0.0.1
# while it takes 10,000 OSC messages a second (each one a slider change whose handler runs) and
# 44 Art-Net frames a second on each of four universes (the fixture's and three others it reads
# and passes over) for SECONDS (30 by default), against the same run without them. Measured
# over those seconds:
#  - the points the converter received and played against the set value (read from the program:
#    its PPS slider, times ten), the rate the converter was told, its buffer underflows and the
#    program's reconnections after them (each costs about a second without points) (the goal:
#    within 1 % of the set value, no underflow);
#  - the window's responsiveness: every 250 ms one more OSC command goes out and the time until
#    its handler has run on the window thread (its trace line, flushed at once) is taken;
#    median, 95th percentile and longest, and how many came at all;
#  - how many of the flood's messages the handlers carried out, the processor time of the whole
#    program as a share of one core, and the load average at the end.
#   bench/remote_flood_bench.sh build/lumivex build/tests/net_emulator build/bench/osc_flood \
#     build/tests/dmx_send [SECONDS]
set -u
bin=$(realpath "$1")
emulator=$(realpath "$2")
flood=$(realpath "$3")
desk=$(realpath "$4")
seconds=${5:-30}
hz=$(getconf CLK_TCK)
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
source "$(dirname "$0")/../tests/net/circle_show.sh"
write_circle_show "$work/circle.mot"
printf 'set cb2 1\nprint sb2\nclick Button1\nwait %d\n' "$(((seconds + 60) * 1000))" > "$work/play.txt"
port=$((49000 + $$ % 1000))
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_s() { date +%s.%N; }
reply=
emu() {
  echo "$1" >&"${EMU[1]}"
  read -r -t 30 -u "${EMU[0]}" reply || reply="report (no answer)"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$reply"; }
# The highest rate the converter was told in the reports of a run (an idle converter says 0).
told=0
note_rate() {
  local r
  r=$(field rate)
  [ "${r:-0}" -gt "$told" ] 2> /dev/null && told=$r
}

run() {  # CONDITION: quiet or flood
  coproc EMU { exec "$emulator" etherdream 0; }
  local word eport
  read -r -t 10 -u "${EMU[0]}" word eport
  (cd "$work" && exec "$bin" --device "etherdream:127.0.0.1:$eport" --osc "$port" \
    --dmx artnet --trace "$work/trace" --script play.txt circle.mot > /dev/null 2> "$work/err") &
  prog=$!
  for _ in $(seq 1 300); do
    emu report
    [ "$(field received)" -gt 0 ] 2> /dev/null && break
    sleep 0.1
  done
  sleep 2
  told=0
  emu report
  note_rate
  local r0 p0 t0 s0 r1 p1 t1 s1 u0 u1 rate answer handled=0 flooding=0 deskpids=()
  r0=$(field received)
  p0=$(field played)
  u0=$(field underflows)
  t0=$(ticks "$prog")
  s0=$(now_s)
  if [ "$1" = flood ]; then
    flooding=10000
    for universe in 0 1 2 3; do
      "$desk" artnet 6454 "$universe" "1=255,4=0" $((seconds * 44)) 23 > /dev/null &
      deskpids+=($!)
    done
  fi
  # The flood (none on the quiet run) with the responsiveness probes of both runs.
  answer=$("$flood" "$port" "$flooding" "$seconds" "$work/trace" 250)
  emu report
  note_rate
  t1=$(ticks "$prog")
  s1=$(now_s)
  r1=$(field received)
  p1=$(field played)
  u1=$(field underflows)
  [ ${#deskpids[@]} -gt 0 ] && wait "${deskpids[@]}"
  # The set value, as the script printed the PPS slider at the start (in the trace since the
  # first remote line flushed it).
  rate=$(($(sed -n 's/^sb2=//p' "$work/trace" | head -n1) * 10))
  handled=$(grep -c "^remote set sb7 " "$work/trace")
  # Each underflow costs a reconnection (about a second without points): counted over the run.
  local reconnects
  reconnects=$(grep -c "reconnecting" "$work/err")
  sent=$(sed -n 's/.*sent=\([0-9]*\).*/\1/p' <<< "$answer")
  awk -v cond="$1" -v r="$((r1 - r0))" -v pl="$((p1 - p0))" -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" \
    -v rate="$rate" -v dacrate="$told" -v under="$((u1 - u0))" -v sent="$sent" \
    -v handled="$handled" -v answer="$answer" -v rec="$reconnects" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
      d = s1 - s0
      split(answer, kv, /[ =]/)
      for (i = 1; i < length(kv); i += 2) a[kv[i]] = kv[i + 1]
      printf "%-6s %6d %6d %8.2f %8.2f %5d %4d %7.1f %8d %8d %5s/%-5s %6s %6s %6s  %s\n", cond, rate, \
             dacrate, 100 * r / (rate * d), 100 * pl / (rate * d), under, rec, 100 * t / hz / d, sent, handled, \
             a["answered"], a["probes"], a["median_ms"], a["p95_ms"], a["max_ms"], load
    }'
  kill "$prog" 2> /dev/null
  wait "$prog" 2> /dev/null
  prog=
  echo quit >&"${EMU[1]}"
  wait "$EMU_PID" 2> /dev/null
}

echo "the real program, window offscreen, to the emulated Ether Dream, $seconds s each"
printf '%-6s %6s %6s %8s %8s %5s %4s %7s %8s %8s %11s %6s %6s %6s  %s\n' cond. set told "% of set" "% played" \
  under rec. "CPU %" "OSC sent" handled probes "median" "p95" "max" "load (1, 5, 15 min)"
run quiet
run flood
