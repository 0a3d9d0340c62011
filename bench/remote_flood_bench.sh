#!/usr/bin/env bash
# Remote control under a flood: the real program (window offscreen) plays a show of 300 lit
# points at 20,000 points/s to the emulated Ether Dream on 127.0.0.1 while it takes 10,000 OSC
# messages a second (each one a slider change whose handler runs) and 44 Art-Net frames a second
# for SECONDS (30 by default), against the same run without them. Measured over those seconds:
# the points the converter received against the set rate, the processor time of the whole
# program as a share of one core, the OSC messages sent, and how long one more OSC command sent
# at the end of the flood took to reach its handler (the window's responsiveness; the trace
# line it writes is flushed at once).
#   bench/remote_flood_bench.sh build/lumivex build/tests/net_emulator build/bench/osc_flood \
#     build/tests/dmx_send [SECONDS]
set -u
bin=$(realpath "$1")
emulator=$(realpath "$2")
flood=$(realpath "$3")
desk=$(realpath "$4")
seconds=${5:-30}
rate=20000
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
printf 'set cb2 1\nclick Button1\nwait %d\n' "$(((seconds + 60) * 1000))" > "$work/play.txt"
port=$((49000 + $$ % 1000))
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_s() { date +%s.%N; }
reply=
emu() {
  echo "$1" >&"${EMU[1]}"
  read -r -t 30 -u "${EMU[0]}" reply || reply="report (no answer)"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$reply"; }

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
  emu report
  local r0 t0 s0 r1 t1 s1 sent=0 latency=-
  r0=$(field received)
  t0=$(ticks "$prog")
  s0=$(now_s)
  if [ "$1" = flood ]; then
    "$desk" artnet 6454 0 "1=255,4=0" $((seconds * 44)) 23 > /dev/null &
    local deskpid=$!
    sent=$("$flood" "$port" 10000 "$seconds")
    emu report
    t1=$(ticks "$prog")
    s1=$(now_s)
    r1=$(field received)
    # One more command at the end of the flood, and the time until its handler ran (looked for
    # in what the trace gained since it was sent).
    local a b size
    size=$(stat -c %s "$work/trace")
    a=$(now_s)
    oscsend 127.0.0.1 "$port" /lumivex/control/sb16 i 77
    for _ in $(seq 1 2000); do
      tail -c +"$((size + 1))" "$work/trace" | grep -q "^remote set sb16 77$" && break
      sleep 0.002
    done
    b=$(now_s)
    latency=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.0f", 1000 * (b - a) }')
    wait "$deskpid"
  else
    sleep "$seconds"
    emu report
    t1=$(ticks "$prog")
    s1=$(now_s)
    r1=$(field received)
  fi
  awk -v cond="$1" -v r="$((r1 - r0))" -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" \
    -v rate="$rate" -v sent="$sent" -v lat="$latency" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
      d = s1 - s0
      printf "%-6s %10d %8.2f %7.1f %9.1f %10d %12s %6s\n", cond, r, 100 * r / (rate * d),
             100 * t / hz / d, d, sent, lat, load
    }'
  kill "$prog" 2> /dev/null
  wait "$prog" 2> /dev/null
  prog=
  echo quit >&"${EMU[1]}"
  wait "$EMU_PID" 2> /dev/null
}

echo "the real program, window offscreen, $rate points/s to the emulated Ether Dream, $seconds s"
printf '%-6s %10s %8s %7s %9s %10s %12s %6s\n' cond. received "% rate" "CPU %" seconds \
  "OSC sent" "latency ms" load
run quiet
run flood
