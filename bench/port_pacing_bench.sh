#!/usr/bin/env bash
# The parallel port's pacing in the real program: the lumivex binary with its window offscreen
# plays a show of 300 lit points to the virtual converter (--device virtual, paced as the
# parallel port is) at 1,500, 10,000 and 20,000 points/s, for SECONDS (12 by default) each, in
# these conditions:
#   alone       pinned to one processor (taskset -c CPU), nothing else started there;
#   shared      pinned to that processor together with a CPU-bound process (nice 0);
#   alone-rt    as alone, started with --realtime (SCHED_FIFO where the system grants it: as root,
#               or within an rtprio limit; the program holds it only up to 10,000 points/s);
#   shared-rt   as shared, with --realtime.
# Without --realtime the program never asks for real-time scheduling; the table's "policy"
# column shows what its output thread ran with (from /proc/PID/task/*/stat), so that a run that
# was meant to go without it can be seen to have done so.
# Measured after the first points-per-second window (3 s, start-up and calibration excluded):
# the points per second the program's own display counted ("pps", the picture points of each
# 3 s window; the show has no blank repetitions), as a share of the set rate (mean and the
# lowest window), and the processor time of the whole program (all threads, /proc/PID/stat) as a
# share of one core, with the load average (1 min) at the end of each run beside it: the machine
# may be shared with other work, whose load shows there.
#   bench/port_pacing_bench.sh build/lumivex [SECONDS] [CONDITION...]
# Environment: CPU (the processor to pin to; the last one by default), PREVIEW=1 ("Output to
# Screen" on; off by default, so that the pacing is measured, not the preview's drawing), RATES
# (the set rates, "1500 10000 20000" by default).
set -u -o pipefail  # a failing step inside a pipeline is not hidden
bin=$(realpath "$1")
seconds=${2:-12}
shift $(($# < 2 ? $# : 2))
conditions=("$@")
[ ${#conditions[@]} -gt 0 ] || conditions=(alone shared alone-rt shared-rt)
cpu=${CPU:-$(($(nproc) - 1))}
preview=${PREVIEW:-0}
rates=${RATES:-1500 10000 20000}
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work HOME=$work
load=
prog=
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2> /dev/null
  [ -n "$load" ] && kill "$load" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# 300 lit points on a circle in three colours (no blank point, so no blank repetitions: every
# point paced is a picture point the display counts).
write_show() {  # FILE PPS-POSITION
  {
    printf '%s\r\n' "$2" 0 0 100 "0000000000 0" 1 1 1 1 0 360 1 1 1 1 1 1 1 1 1 ""
    awk 'BEGIN {
      for (k = 0; k < 300; ++k) {
        a = 2 * 3.14159265 * k / 300
        printf "%02X%02X%02X", (k < 100 ? 2 : k < 200 ? 4 : 8), 128 + 90 * cos(a), 128 + 90 * sin(a)
      }
      printf "\r\n"
    }'
  } > "$1"
}

# Start, then the display's reading every 3 s, read halfway between two of its updates, and the
# end of the program once the measured stretch is over (the readings are printed as it ends).
windows=$((seconds / 3 + 2))
{
  printf 'set cb2 %d\nclick Button1\nwait 1500\n' "$preview"
  for _ in $(seq 1 "$windows"); do printf 'wait 3000\nprint Panel52\n'; done
  printf 'quit\n'
} > "$work/script.txt"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now_s() { date +%s.%N; }
# The scheduling policies of the program's threads: FIFO where any thread has SCHED_FIFO.
policy() {
  local p=other f
  for f in /proc/"$1"/task/*/stat; do
    [ "$(awk '{print $41}' "$f" 2> /dev/null)" = 1 ] && p=FIFO
  done
  echo "$p"
}

run() {  # RATE CONDITION
  local rate=$1 condition=$2 rt=()
  case $condition in *-rt) rt=(--realtime) ;; esac
  write_show "$work/show.mot" $((rate / 10))
  if [[ $condition == shared* ]]; then
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    load=$!
  fi
  : > "$work/out"
  (cd "$work" && exec taskset -c "$cpu" "$bin" --device virtual "${rt[@]}" --script script.txt \
    show.mot > "$work/out" 2> "$work/err") &
  prog=$!
  # Start-up (the counter's calibration second) and the first window are not measured.
  sleep 5.5
  local t0 s0 t1 s1 pol
  t0=$(ticks "$prog")
  s0=$(now_s)
  sleep "$seconds"
  t1=$(ticks "$prog")
  s1=$(now_s)
  pol=$(policy "$prog")
  wait "$prog" 2> /dev/null
  prog=
  # The windows that lie inside the measured stretch: all but the first.
  local shown
  shown=$(grep '^Panel52=' "$work/out" | sed -n "2,$((1 + seconds / 3))p" |
    sed 's/^Panel52=\([0-9]*\).*/\1/' | tr '\n' ' ')
  if [ -z "$shown" ]; then
    printf '%7d %-10s the program showed no rate: %s\n' "$rate" "$condition" \
      "$(head -c 300 "$work/err")"
  else
    awk -v rate="$rate" -v cond="$condition" -v shown="$shown" -v t="$((t1 - t0))" -v hz="$hz" \
      -v s0="$s0" -v s1="$s1" -v pol="$pol" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
        n = split(shown, w, " ")
        sum = 0; low = -1
        for (i = 1; i <= n; ++i) { sum += w[i]; if (low < 0 || w[i] < low) low = w[i] }
        mean = n ? sum / n : 0
        printf "%7d %-10s %9.0f %7.2f %7.2f %7.1f %6s %6s\n", rate, cond, mean,
               100 * mean / rate, 100 * low / rate, 100 * t / hz / (s1 - s0), pol, load
      }'
  fi
  if [ -n "$load" ]; then
    kill "$load" 2> /dev/null
    wait "$load" 2> /dev/null
    load=
  fi
}

printf 'the parallel port paced by the real program (virtual converter), window offscreen, '
printf 'preview %s, processor %d, %d s each; the machine may be shared with other work (load)\n' \
  "$([ "$preview" = 1 ] && echo on || echo off)" "$cpu" "$seconds"
printf '%7s %-10s %9s %7s %7s %7s %6s %6s\n' "set" cond. "pts/s" "% rate" "lowest" "CPU %" \
  policy load
for condition in "${conditions[@]}"; do
  for rate in $rates; do run "$rate" "$condition"; done
done
