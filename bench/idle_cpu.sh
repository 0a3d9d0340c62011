#!/usr/bin/env bash
# The processor time the program uses while it has nothing to do: the window open (offscreen, and
# under Xvfb when xvfb-run is there), no output running, no show loaded. Reads the process's user
# and system time from /proc before and after SECONDS of idling and prints the share of one core.
#   bench/idle_cpu.sh build/lumivex [SECONDS]
set -u
bin=$(realpath "$1")
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'wait %d\nquit\n' $(((seconds + 10) * 1000)) > "$work/idle.txt"
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

measure() {  # PLATFORM COMMAND...
  local name=$1
  shift
  (cd "$work" && exec "$@" --device virtual --script "$work/idle.txt" 2> /dev/null) &
  local runner=$!
  sleep 4  # start-up is not idling
  local pid
  pid=$(pgrep -n -f -- "--script $work/idle.txt")
  if [ -z "$pid" ]; then
    echo "$name: the program did not start"
    kill "$runner" 2> /dev/null
    return
  fi
  local t0 s0 t1 s1
  t0=$(ticks "$pid"); s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks "$pid"); s1=$(date +%s.%N)
  awk -v name="$name" -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" \
    'BEGIN { printf "%s: %.2f %% of one core while idle (%d ticks in %.1f s)\n", name, 100 * t / hz / (s1 - s0), t, s1 - s0 }'
  kill "$pid" 2> /dev/null
  wait "$runner" 2> /dev/null
}

measure offscreen env QT_QPA_PLATFORM=offscreen "$bin"
if command -v xvfb-run > /dev/null; then
  measure xvfb env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x600x24" "$bin"
else
  echo "xvfb: skipped, xvfb-run is not installed"
fi
