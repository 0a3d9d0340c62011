#!/usr/bin/env bash
# What the displays cost: the whole program's processor time (all its threads, from
# /proc/PID/stat) as a share of one core, with its window shown under Xvfb, playing to the
# virtual port (the laser display shows the beam), in two cases:
#   star   the demo star (shows/star.mot), the preview off;
#   lines  one picture of 300 lit points joined by long lines (side to side) at 20,000
#          points/s, with the preview on ("Output to Screen", cb2) and "Every Pic" (cb6);
#   lines-ed  the same to the emulated Ether Dream (tests/net/net_emulator, given as
#          NET_EMULATOR, on 127.0.0.1: run it in a network namespace of its own), where the
#          window thread sleeps while it waits for the converter, so that what it does shows.
# To the virtual port the window thread paces every point by spinning (a core whatever else it
# does); the Ether Dream case shows the window thread's own work.
# Each binary given is measured in turn over SECONDS (20 by default) after 3 s of warming up; the
# machine's load average (1 min) is printed beside each figure, since other work on the machine
# changes what the program gets.
#   [NET_EMULATOR=build/tests/net_emulator] bench/displays_cpu.sh SECONDS BINARY...
set -u
seconds=${1:-20}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
prog=
emu=
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2> /dev/null
  [ -n "$emu" ] && kill "$emu" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
command -v xvfb-run > /dev/null || { echo "displays_cpu: needs xvfb-run" >&2; exit 1; }

# The 300-point picture: its points jump between opposite sides of the grid.
{
  printf '%s\r\n' 2000 0 0 100 "0000000000 0" 1 1 1 1 0 360 1 1 1 1 1 1 1 1 1 ""
  awk 'BEGIN {
    for (k = 0; k < 300; ++k) {
      a = 2 * 3.14159265 * k * 149 / 300
      printf "%02X%02X%02X", (k < 100 ? 2 : k < 200 ? 4 : 8), 128 + 110 * cos(a), 128 + 110 * sin(a)
    }
    printf "\r\n"
  }'
} > "$work/lines.mot"
cp "$root/shows/star.mot" "$work/star.mot"
total_ms=$(((seconds + 60) * 1000))
printf 'click Button1\nwait %d\n' "$total_ms" > "$work/star.txt"
printf 'set cb2 1\nset cb6 1\nclick Button1\nwait %d\n' "$total_ms" > "$work/lines.txt"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The program itself, among the descendants of the process started (xvfb-run starts it as a
# child of its own); never another program of the same name on the machine.
program_pid() {
  local root=$1 i p children
  for i in $(seq 1 100); do
    local queue=("$root")
    while [ ${#queue[@]} -gt 0 ]; do
      p=${queue[0]}
      queue=("${queue[@]:1}")
      [ "$(cat "/proc/$p/comm" 2> /dev/null)" = lumivex ] && { echo "$p"; return; }
      children=$(cat /proc/"$p"/task/*/children 2> /dev/null)
      for c in $children; do queue+=("$c"); done
    done
    sleep 0.1
  done
}

printf '%-40s %-8s %10s %10s\n' binary case "cpu %" "load 1m"
for bin in "$@"; do
  bin=$(realpath "$bin")
  cases=(star lines)
  [ -n "${NET_EMULATOR:-}" ] && cases+=(lines-ed)
  for case in "${cases[@]}"; do
    device=virtual show=$case
    if [ "$case" = lines-ed ]; then
      coproc EMU { exec "$NET_EMULATOR" etherdream 0; }
      emu=$EMU_PID
      read -r -t 10 -u "${EMU[0]}" _ port
      device=etherdream:127.0.0.1:$port show=lines
    fi
    (cd "$work" && QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work exec xvfb-run -a -s "-screen 0 1600x1000x24" \
      "$bin" --device "$device" --script "$work/$show.txt" "$work/$show.mot" > /dev/null 2>&1) &
    prog=$!
    sleep 3
    pid=$(program_pid "$prog")
    [ -n "$pid" ] || { echo "displays_cpu: $bin did not start" >&2; exit 1; }
    t0=$(ticks "$pid")
    sleep "$seconds"
    t1=$(ticks "$pid")
    load=$(cut -d' ' -f1 /proc/loadavg)
    kill "$pid" 2> /dev/null
    kill "$prog" 2> /dev/null
    wait "$prog" 2> /dev/null
    prog=
    if [ -n "$emu" ]; then
      kill "$emu" 2> /dev/null
      wait "$emu" 2> /dev/null
      emu=
    fi
    awk -v b="$bin" -v c="$case" -v d=$((t1 - t0)) -v hz="$hz" -v s="$seconds" -v l="$load" \
      'BEGIN { printf "%-40s %-8s %10.1f %10s\n", substr(b, length(b) - 39), c, 100 * d / hz / s, l }'
  done
done
