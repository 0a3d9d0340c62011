#!/usr/bin/env bash
# The real program streaming to the emulated network converters: the lumivex binary with its
# window offscreen and the preview on ("Output to Screen") plays a show of 300 lit points at
# 20,000 points/s to the emulated Ether Dream and to the emulated IDN projector (both on
# 127.0.0.1, tests/net/net_emulator), for SECONDS (60 by default) each, in three conditions:
#   idle   nothing else started by the benchmark;
#   busy   beside one CPU-bound process (at nice 19);
#   stall  the window thread held for 200 ms every 2 s (the script commands "stall 200" and
#          "wait 1800" in turn).
# Measured over the SECONDS after the first 2 s of points: the underflows (Ether Dream: the
# emulator ran dry; IDN: a frame that does not begin where the one before ended), the points
# received against the set rate, and the processor time of the whole program (all its threads,
# from /proc/PID/stat) as a share of one core; then how often, over the whole run, the program
# said on standard error that it reconnects, and the load average at the end.
#   bench/stream_app_bench.sh build/lumivex build/tests/net_emulator [SECONDS] [CONDITION...]
set -u
bin=$(realpath "$1")
emulator=$(realpath "$2")
seconds=${3:-60}
shift $(($# < 3 ? $# : 3))
conditions=("$@")
[ ${#conditions[@]} -gt 0 ] || conditions=(idle busy stall)
rate=20000
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
load=
prog=
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2> /dev/null
  [ -n "$load" ] && kill "$load" 2> /dev/null
  [ -n "${EMU_PID:-}" ] && kill "$EMU_PID" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../tests/net/circle_show.sh"
write_circle_show "$work/circle.mot"

# The show plays until the benchmark ends the program (SIGTERM ends it as Exit does).
total_ms=$(((seconds + 60) * 1000))
printf 'set cb2 1\nclick Button1\nwait %d\n' "$total_ms" > "$work/idle.txt"
{
  printf 'set cb2 1\nclick Button1\n'
  for _ in $(seq 1 $((total_ms / 2000))); do printf 'wait 1800\nstall 200\n'; done
} > "$work/stall.txt"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_s() { date +%s.%N; }
reply=
emu() {
  echo "$1" >&"${EMU[1]}"
  read -r -t 30 -u "${EMU[0]}" reply || reply="report (no answer)"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$reply"; }

run() {  # KIND CONDITION
  local kind=$1 condition=$2
  coproc EMU { exec "$emulator" "$kind" 0; }
  local word port
  read -r -t 10 -u "${EMU[0]}" word port
  local script=idle.txt
  [ "$condition" = stall ] && script=stall.txt
  if [ "$condition" = busy ]; then
    nice -n 19 sh -c 'while :; do :; done' &
    load=$!
  fi
  (cd "$work" && exec "$bin" --device "$kind:127.0.0.1:$port" --script "$script" circle.mot \
    > /dev/null 2> "$work/err") &
  prog=$!
  local lost=underflows
  [ "$kind" = idn ] && lost=gaps
  # Until points arrive, then 2 s more: start-up is not streaming.
  local started=0
  for _ in $(seq 1 300); do
    emu report
    [ "$(field received)" -gt 0 ] 2> /dev/null && started=1 && break
    sleep 0.1
  done
  if [ "$started" = 0 ]; then
    printf '%-12s %-6s no points arrived: %s\n' "$kind" "$condition" "$(head -c 300 "$work/err")"
  else
    sleep 2
    emu report
    local r0 u0 t0 s0 r1 u1 t1 s1
    r0=$(field received)
    u0=$(field "$lost")
    [ "$kind" = etherdream ] && u0=$(field all_underflows)
    t0=$(ticks "$prog")
    s0=$(now_s)
    sleep "$seconds"
    emu report
    t1=$(ticks "$prog")
    s1=$(now_s)
    r1=$(field received)
    u1=$(field "$lost")
    [ "$kind" = etherdream ] && u1=$(field all_underflows)
    local said
    said=$(grep -c "; reconnecting" "$work/err")
    awk -v kind="$kind" -v cond="$condition" -v r="$((r1 - r0))" -v u="$((u1 - u0))" \
      -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v rate="$rate" -v said="$said" \
      -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
        d = s1 - s0
        printf "%-12s %-6s %10d %7.1f %10d %7.1f %9.1f %11d %6s\n", kind, cond, r, 100 * r / (rate * d),
               u, 100 * t / hz / d, d, said, load
      }'
  fi
  kill "$prog" 2> /dev/null
  wait "$prog" 2> /dev/null
  prog=
  if [ -n "$load" ]; then
    kill "$load" 2> /dev/null
    wait "$load" 2> /dev/null
    load=
  fi
  echo quit >&"${EMU[1]}"
  wait "$EMU_PID" 2> /dev/null
}

echo "the real program, window offscreen, preview on, $rate points/s, $seconds s each"
printf '%-12s %-6s %10s %7s %10s %7s %9s %11s %6s\n' converter cond. received "% rate" \
  underflows "CPU %" seconds reconnects load
for kind in etherdream idn; do
  for condition in "${conditions[@]}"; do run "$kind" "$condition"; done
done
