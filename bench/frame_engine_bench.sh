#!/usr/bin/env bash
# The real program against the emulated network converters (tests/net/net_emulator, on
# 127.0.0.1 of a private network namespace of its own), one table of what the show engine must
# deliver, each figure with its goal, pass or fail, and the load average when it was taken:
#   1. a modal box (the "Monitor OFF" message box, real, held open) during a show to three
#      outputs (an Ether Dream and an IDN projector by --device, a second Ether Dream from the
#      start directory's 3.1-outputs.dat): each output's share of its rate while the box is
#      open, the picture changes each received meanwhile (the show's four pictures change every
#      100 ms), and BLACKOUT by OSC during the box to each output dark (by the emulator's own
#      clock: its first dark frame, its stop, or the end of its playback);
#   2. the demo star played to the laser display (the port's virtual converter) with the window
#      shown (Xvfb): the whole program's processor time as a share of one core;
#   3. 20,000 points/s to one Ether Dream, window offscreen and "Output to Screen" off: the whole
#      program's processor time per point received;
#   4. eight Ether Dreams (--device eight times) at 20,000 points/s: the share of a core;
#   5. a picture of 300 points joined by long lines, "Output to Screen" on: the share of a core;
#   6. an Ether Dream from 3.1-outputs.dat beside an Ether Dream that is the port menu's choice:
#      how often its stream is begun again, the share of its rate it receives and the time
#      between its picture changes against the show's frame delay (100 ms);
#   7. eight Ether Dreams: the spread of their frame starts at each change of picture, by the
#      converters' own playback clocks (the latest start less the earliest, median and largest),
#      and, with the first --device an Ether Dream that answers 30 ms late, one that is gone
#      before the start (nothing listens at its port) or one that goes away during the show,
#      the smallest share of their rate among the seven others.
# The processor time is that of the whole program, all its threads (/proc/PID/stat), over the
# measured seconds; the shares of a rate are points played (Ether Dream) or samples received
# (IDN) against 20,000 a second.
#   bench/frame_engine_bench.sh build/lumivex build/tests/net_emulator build/bench/frame_bench_tool
#       [-s SECONDS] [-r ROWS] [--no-goals]
# SECONDS: the measured time of each row (10 by default; the box is measured for at most 5 s);
# ROWS: the rows to run, e.g. 1,3,7 (all by default); --no-goals prints the figures without
# pass or fail. A whole run takes about three minutes. The table's columns: the row (3 characters),
# the measure (72), the figure (9), the goal, pass or fail, and the load average.
set -u -o pipefail  # a failing step inside a pipeline is not hidden
if [ $# -lt 3 ]; then
  echo "usage: $0 LUMIVEX NET_EMULATOR FRAME_BENCH_TOOL [-s SECONDS] [-r ROWS] [--no-goals]" >&2
  exit 2
fi
# The emulators' ports and the OSC port in a network namespace of the benchmark's own, so that
# nothing can meet the ports of other programs on the machine.
if [ -z "${FRAME_BENCH_NETNS:-}" ]; then
  exec unshare -n env FRAME_BENCH_NETNS=1 bash -c 'ip link set lo up && exec bash "$0" "$@"' \
    "$0" "$@"
fi
bin=$(realpath "$1")
emulator=$(realpath "$2")
tool=$(realpath "$3")
shows=$(realpath "$(dirname "$0")/../shows")
shift 3
seconds=10
rows=1,2,3,4,5,6,7
goals=1
while [ $# -gt 0 ]; do
  case "$1" in
    -s) seconds=$2; shift 2 ;;
    -r) rows=$2; shift 2 ;;
    --no-goals) goals=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || { echo "SECONDS is a whole number" >&2; exit 2; }
box=$((seconds < 5 ? seconds : 5))
rate=20000
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
prog=
xvfb=
declare -A pid in out
cleanup() {
  [ -n "$prog" ] && kill -KILL "$prog" 2> /dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  for name in "${!pid[@]}"; do kill "${pid[$name]}" 2> /dev/null; done
  wait 2> /dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# ---- The shows ------------------------------------------------------------------------------
# A show's 21 header lines: point rate position (2000: 20,000 points/s) and frame delay (ms).
header() { printf '%s\r\n' "$1" 0 0 "$2" "0000000000 0" 1 1 1 1 0 360 1 1 1 1 1 1 1 1 1 ""; }
# Four pictures of 300 lit points, circles of radius 90, 75, 60 and 45 about the centre in three
# colours, the next every 100 ms; a picture's first point, (128 + R, 128), tells its picture.
radii=(90 75 60 45)
{
  header 2000 100
  for r in "${radii[@]}"; do
    awk -v r="$r" 'BEGIN {
      for (k = 0; k < 300; ++k) {
        a = 2 * 3.14159265 * k / 300
        printf "%02X%02X%02X", (k < 100 ? 2 : k < 200 ? 4 : 8), int(128 + r * cos(a)),
          int(128 + r * sin(a))
      }
      printf "\r\n"
    }'
  done
} > "$work/pictures.mot"
# The converters' coordinates of each picture's first point: "X Y PICTURE".
for p in 0 1 2 3; do
  echo "$((257 * (128 + radii[p]) - 32768)) $((257 * 127 - 32768)) $p"
done > "$work/first_points"
source "$(dirname "$0")/../tests/net/circle_show.sh"
write_circle_show "$work/circle.mot"
# 300 lit points, each across the canvas from the one before: every line of the preview is long.
{
  header 2000 100
  awk 'BEGIN {
    for (k = 0; k < 300; ++k) {
      a = 2 * 3.14159265 * (k * 151 % 300) / 300
      printf "%02X%02X%02X", 2, int(128 + 120 * cos(a)), int(128 + 120 * sin(a))
    }
    printf "\r\n"
  }'
} > "$work/longlines.mot"

# ---- The emulators, each behind a pair of pipes: commands in, answers out -------------------
start_emulator() {  # NAME KIND
  mkfifo "$work/$1.in" "$work/$1.out"
  "$emulator" "$2" < "$work/$1.in" > "$work/$1.out" &
  pid[$1]=$!
  exec {fd}> "$work/$1.in"
  in[$1]=$fd
  exec {fd}< "$work/$1.out"
  out[$1]=$fd
  local word port
  read -r -t 10 -u "${out[$1]}" word port
  [ "$word" = port ] || { echo "the emulator $1 did not start" >&2; exit 1; }
  eval "port_$1=$port"
}
stop_emulators() {
  local name
  for name in "${!pid[@]}"; do
    echo quit >&"${in[$name]}"
    wait "${pid[$name]}" 2> /dev/null
    eval "exec ${in[$name]}>&- ${out[$name]}<&-"
    rm -f "$work/$name.in" "$work/$name.out"
  done
  pid=()
  in=()
  out=()
}
reply=
emu() {  # NAME COMMAND
  echo "$2" >&"${in[$1]}"
  read -r -t 30 -u "${out[$1]}" reply || reply="(no answer)"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$reply"; }
ed() { eval "echo etherdream:127.0.0.1:\$port_$1"; }
now_us() { "$tool" now; }

# The program, started in a fresh start directory RUN with the script SCRIPT (its lines as
# printf's format) and the other arguments; the window offscreen unless DISPLAY is given.
start_program() {  # RUN SCRIPT ARGS...
  local run=$1 script=$2
  shift 2
  mkdir -p "$work/$run"
  printf "$script" > "$work/$run/script.txt"
  (
    cd "$work/$run" || exit 1
    if [ -n "${display:-}" ]; then
      unset QT_QPA_PLATFORM
      export DISPLAY=$display
    else
      unset DISPLAY  # "Monitor OFF" cannot turn a display off: it says so in a message box
      export QT_QPA_PLATFORM=offscreen
    fi
    exec "$bin" --script script.txt --trace trace "$@" > /dev/null 2> err
  ) &
  prog=$!
}
end_program() {
  [ -n "$prog" ] || return
  kill -TERM "$prog" 2> /dev/null
  for _ in $(seq 1 50); do
    kill -0 "$prog" 2> /dev/null || break
    sleep 0.1
  done
  kill -KILL "$prog" 2> /dev/null
  wait "$prog" 2> /dev/null
  prog=
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2> /dev/null || echo 0; }

# Waits until each named emulator plays (an Ether Dream has played a tenth of a second of points,
# a projector has had ten frames), for up to 20 s; false when one did not.
wait_playing() {  # NAME...
  local deadline=$(($(date +%s) + 20)) name ok
  while :; do
    ok=1
    for name in "$@"; do
      emu "$name" report
      if [ "$(field frames)" != "" ]; then
        [ "$(field frames)" -gt 10 ] 2> /dev/null || ok=0
      else
        [ "$(field played)" -gt 2000 ] 2> /dev/null || ok=0
      fi
    done
    [ "$ok" = 1 ] && return 0
    [ "$(date +%s)" -gt "$deadline" ] && return 1
    kill -0 "$prog" 2> /dev/null || return 1
    sleep 0.05
  done
}
# What an emulator has had so far: points played (Ether Dream) or samples received (IDN).
count() {  # NAME
  emu "$1" report
  local n
  n=$(field played)
  [ -n "$n" ] || n=$(field received)
  echo "${n:-0} $(field now_us)"
}
# The share of the rate between two counts "N US" (percent).
share() { awk -v a="$1" -v b="$2" -v rate="$rate" 'BEGIN {
  split(a, x, " "); split(b, y, " ")
  printf "%.1f", ((y[2] > x[2]) ? 100 * (y[1] - x[1]) / (rate * (y[2] - x[2]) / 1e6) : 0) }'; }

# The frame starts of an Ether Dream's points or an IDN projector's frames (dumped by the
# emulator): "US PICTURE" at each point or frame that begins a picture; then the changes of
# picture among them, "US PICTURE".
ed_starts() { awk 'NR == FNR { first[$1 " " $2] = $3; next }
  ($3 " " $4) in first { print $1, first[$3 " " $4] }' "$work/first_points" "$1"; }
idn_starts() { awk 'NR == FNR { first[$1 " " $2] = $3; next }
  $1 == "frame" { us = $2; getline; if (($1 " " $2) in first) print us, first[$1 " " $2] }' \
  "$work/first_points" "$1"; }
changes() { awk '$2 != last { if (NR > 1) print $1, $2 } { last = $2 }'; }
in_window() { awk -v from="$1" -v to="$2" '$1 >= from && $1 < to'; }

# ---- The table ------------------------------------------------------------------------------
failed=0
printf '%-3s %-72s %9s  %-10s %-5s %s\n' row measure figure goal "" "load (1, 5, 15 min)"
# One figure: ROW MEASURE FIGURE GOAL, where GOAL is "<= N", ">= N", "= N", "N +- M" or "-" (a
# figure without a goal of its own). A figure that could not be taken is "-".
emit() {
  local verdict=
  if [ "$goals" = 1 ] && [ "$4" != - ]; then
    verdict=$(awk -v v="$3" -v g="$4" 'BEGIN {
      split(g, w, " ")
      if (v == "-" || v == "") { print "FAIL"; exit }
      if (w[1] == "<=") ok = v + 0 <= w[2] + 0
      else if (w[1] == ">=") ok = v + 0 >= w[2] + 0
      else if (w[1] == "=") ok = v + 0 == w[2] + 0
      else ok = v + 0 >= w[1] - w[3] && v + 0 <= w[1] + w[3]
      print ok ? "pass" : "FAIL" }')
    [ "$verdict" = FAIL ] && failed=$((failed + 1))
  fi
  printf '%-3s %-72s %9s  %-10s %-5s %s\n' "$1" "$2" "$3" "$([ "$goals" = 1 ] && echo "$4")" \
    "$verdict" "$(cut -d' ' -f1-3 /proc/loadavg)"
}
note() { printf '    %s\n' "$*"; }
row_wanted() { [[ ,$rows, == *,$1,* ]]; }
cpu_share() {  # TICKS0 TICKS1 US0 US1
  awk -v t="$(($2 - $1))" -v hz="$hz" -v d="$(($4 - $3))" 'BEGIN {
    printf "%.1f", (d > 0 ? 100 * t / hz / (d / 1e6) : 0) }'
}
# The processor time of the running program over SECONDS, as a share of one core.
measure_cpu() {
  local t0 u0 t1 u1
  t0=$(ticks "$prog")
  u0=$(now_us)
  sleep "$seconds"
  t1=$(ticks "$prog")
  u1=$(now_us)
  cpu_share "$t0" "$t1" "$u0" "$u1"
}
gain='set sb16 100\n'  # the master gain at 100 %: the pictures reach the converters as drawn

# ---- 1. A modal box during a show to three outputs ------------------------------------------
if row_wanted 1; then
  start_emulator left etherdream
  start_emulator idn idn
  start_emulator right etherdream
  mkdir -p "$work/r1"
  printf 'output=Right\ndevice=%s\n' "$(ed right)" > "$work/r1/3.1-outputs.dat"
  cp "$work/pictures.mot" "$work/r1/"
  osc=9000
  # Start, and 3 s later "Monitor OFF", whose message box stays open until the program ends.
  start_program r1 "${gain}click Button1\nwait 3000\nclick Button29\nwait 600000\n" \
    --device "$(ed left)" --device "idn:127.0.0.1:$port_idn" --osc "$osc" pictures.mot
  names=(left idn right)
  if ! wait_playing left; then
    emit 1 "modal box: the show did not start" - -
  else
    opened=$(($(now_us) + 3000000))  # when the box opens, within the poll of wait_playing
    wait_playing "${names[@]}" || note "not every output played before the box"
    while [ "$(now_us)" -lt $((opened + 500000)) ]; do sleep 0.02; done
    from=$(now_us)
    declare -A c0 c1
    for n in "${names[@]}"; do c0[$n]=$(count "$n"); done
    sleep "$box"
    for n in "${names[@]}"; do c1[$n]=$(count "$n"); done
    to=$(now_us)
    pressed=$("$tool" osc "$osc" /lumivex/blackout)
    sleep 0.5
    for n in "${names[@]}"; do
      emu "$n" "dark $pressed"
      dark=${reply#dark }
      if [ "$dark" = none ]; then
        # Dark before BLACKOUT was pressed (it had stopped by itself): dark at once.
        emu "$n" "dark $opened"
        was=${reply#dark }
        if [ "$was" != none ] && [ "$was" -lt "$pressed" ]; then
          dark=$pressed
          note "$n was dark already, $(((was - opened) / 1000)) ms after the box opened"
        fi
      fi
      if [ "$n" = idn ]; then
        emu idn "frames $work/idn.frames $from"
        idn_starts "$work/idn.frames" > "$work/$n.starts"
      else
        emu "$n" "points $work/$n.points $from"
        ed_starts "$work/$n.points" > "$work/$n.starts"
      fi
      pictures=$(in_window "$from" "$to" < "$work/$n.starts" | changes | wc -l)
      emit 1 "box ${box} s: $n, share of its rate during the box (%)" \
        "$(share "${c0[$n]}" "${c1[$n]}")" ">= 98"
      emit 1 "box ${box} s: $n, picture changes received during it" "$pictures" \
        ">= $((box * 1000 / 100 * 9 / 10))"
      emit 1 "box: $n, BLACKOUT (OSC) pressed in the box to dark (ms)" \
        "$([ "$dark" = none ] && echo - || awk -v d="$dark" -v p="$pressed" \
          'BEGIN { printf "%.1f", (d - p) / 1000 }')" "<= 20"
    done
  fi
  end_program
  grep -q '^message This desktop offers no power control' "$work/r1/trace" ||
    note "the Monitor OFF box was not seen in the trace: $(head -c 300 "$work/r1/err")"
  stop_emulators
fi

# ---- 2. The demo star to the laser display, window shown ------------------------------------
if row_wanted 2; then
  for n in $(seq 90 190); do [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  mkdir -p "$work/r2"
  cp "$shows/star.mot" "$work/r2/"
  display=":$n" start_program r2 'click Button1\nwait 600000\n' --device virtual star.mot
  sleep 3  # the window up, the show playing
  if kill -0 "$prog" 2> /dev/null; then
    emit 2 "demo star, laser display, window shown (Xvfb): CPU (% of a core)" "$(measure_cpu)" \
      "<= 25"
  else
    emit 2 "demo star: the program did not run: $(head -c 200 "$work/r2/err")" - -
  fi
  end_program
  kill "$xvfb" 2> /dev/null
  wait "$xvfb" 2> /dev/null
  xvfb=
fi

# ---- 3. 20,000 points/s to one Ether Dream, display off -------------------------------------
if row_wanted 3; then
  start_emulator a etherdream
  mkdir -p "$work/r3"
  cp "$work/circle.mot" "$work/r3/"
  start_program r3 'set cb2 0\nclick Button1\nwait 600000\n' --device "$(ed a)" circle.mot
  if wait_playing a; then
    sleep 2
    emu a report
    r0=$(field received)
    t0=$(ticks "$prog")
    sleep "$seconds"
    emu a report
    r1=$(field received)
    t1=$(ticks "$prog")
    emit 3 "one Ether Dream, 20,000 points/s: CPU per point received (us)" \
      "$(awk -v t="$((t1 - t0))" -v hz="$hz" -v r="$((r1 - r0))" \
        'BEGIN { printf "%.2f", (r > 0 ? t / hz * 1e6 / r : 0) }')" "<= 1.0"
  else
    emit 3 "one Ether Dream: no points arrived" - -
  fi
  end_program
  stop_emulators
fi

# Eight Ether Dreams, a to h; the first is the port menu's choice, each further one an output.
eight=(a b c d e f g h)
start_eight() {  # RUN SCRIPT SHOW
  local n args=()
  for n in "${eight[@]}"; do start_emulator "$n" etherdream; done
  for n in "${eight[@]}"; do args+=(--device "$(ed "$n")"); done
  mkdir -p "$work/$1"
  cp "$work/$3" "$work/$1/"
  start_program "$1" "$2" "${args[@]}" "$3"
}
# The smallest share of the rate among the named emulators over SECONDS.
least_share() {  # NAME...
  local n least=
  declare -A a
  for n in "$@"; do a[$n]=$(count "$n"); done
  sleep "$seconds"
  for n in "$@"; do
    s=$(share "${a[$n]}" "$(count "$n")")
    least=$(awk -v a="${least:-1e9}" -v b="$s" 'BEGIN { print ((b < a) ? b : a) }')
  done
  echo "$least"
}

# ---- 4. Eight Ether Dreams at 20,000 points/s -----------------------------------------------
if row_wanted 4; then
  start_eight r4 'set cb2 0\nclick Button1\nwait 600000\n' circle.mot
  if wait_playing "${eight[@]}"; then
    sleep 2
    t0=$(ticks "$prog")
    u0=$(now_us)
    least=$(least_share "${eight[@]}")
    t1=$(ticks "$prog")
    u1=$(now_us)
    emit 4 "eight Ether Dreams, 20,000 points/s: CPU (% of a core)" \
      "$(cpu_share "$t0" "$t1" "$u0" "$u1")" "<= 15"
    emit 4 "eight Ether Dreams: the smallest share of the rate (%)" "$least" -
  else
    emit 4 "eight Ether Dreams: not all of them played" - -
  fi
  end_program
  stop_emulators
fi

# ---- 5. 300 points of long lines, preview on ------------------------------------------------
if row_wanted 5; then
  start_emulator a etherdream
  mkdir -p "$work/r5"
  cp "$work/longlines.mot" "$work/r5/"
  start_program r5 'set cb2 1\nclick Button1\nwait 600000\n' --device "$(ed a)" longlines.mot
  if wait_playing a; then
    sleep 2
    emit 5 "300 points of long lines, Output to Screen on: CPU (% of a core)" "$(measure_cpu)" \
      "<= 15"
  else
    emit 5 "long lines: no points arrived" - -
  fi
  end_program
  stop_emulators
fi

# ---- 6. An output beside the port menu's choice ---------------------------------------------
if row_wanted 6; then
  start_emulator chosen etherdream
  start_emulator beside etherdream
  mkdir -p "$work/r6"
  printf 'output=Beside\ndevice=%s\n' "$(ed beside)" > "$work/r6/3.1-outputs.dat"
  cp "$work/pictures.mot" "$work/r6/"
  start_program r6 "${gain}click Button1\nwait 600000\n" --device "$(ed chosen)" pictures.mot
  if wait_playing chosen beside; then
    sleep 2
    emu beside report
    b0=$(field begins)
    s0=$(count beside)
    from=$(now_us)
    sleep "$seconds"
    emu beside report
    b1=$(field begins)
    s1=$(count beside)
    to=$(now_us)
    emu beside "points $work/beside.points $from"
    ed_starts "$work/beside.points" | in_window "$from" "$to" | changes |
      awk 'NR > 1 { print $1 - last } { last = $1 }' | sort -n > "$work/beside.intervals"
    n=$(wc -l < "$work/beside.intervals")
    emit 6 "output beside the port's choice: streams begun again in ${seconds} s" \
      "$([ -n "$b0" ] && [ -n "$b1" ] && echo $((b1 - b0)) || echo -)" "= 0"
    emit 6 "output beside the port's choice: share of its rate (%)" "$(share "$s0" "$s1")" ">= 99"
    emit 6 "output beside: time between picture changes, median (ms; delay 100)" \
      "$([ "$n" -gt 0 ] && awk -v n="$n" 'NR == int((n + 1) / 2) { printf "%.0f", $1 / 1000 }' \
        "$work/beside.intervals" || echo -)" "100 +- 10"
  else
    emit 6 "output beside the port's choice: not both played" - -
  fi
  end_program
  stop_emulators
fi

# ---- 7. Eight outputs: frame starts in step; a slow or vanished first output ----------------
if row_wanted 7; then
  start_eight r7 "${gain}click Button1\nwait 600000\n" pictures.mot
  if wait_playing "${eight[@]}"; then
    sleep 2
    from=$(now_us)
    sleep "$seconds"
    to=$(now_us)
    for n in "${eight[@]}"; do
      emu "$n" "points $work/$n.points $from"
      ed_starts "$work/$n.points" | in_window "$from" "$to" | changes > "$work/$n.changes"
    done
    # Each change of picture at the first output, matched with the nearest change to the same
    # picture at every other within 200 ms (the same picture comes again only 400 ms later).
    awk 'FNR == 1 { ++file }
      file == 1 { ref[++nr] = $1; pic[nr] = $2; next }
      { t[file, ++n[file]] = $1; p[file, n[file]] = $2 }
      END {
        for (k = 1; k <= nr; ++k) {
          lo = hi = ref[k]; all = 1
          for (f = 2; f <= file; ++f) {
            best = -1
            for (j = 1; j <= n[f]; ++j) {
              if (p[f, j] != pic[k]) continue
              d = t[f, j] - ref[k]; if (d < 0) d = -d
              if (d < 200000 && (best < 0 || d < bd)) { best = j; bd = d }
            }
            if (best < 0) { all = 0; break }
            if (t[f, best] < lo) lo = t[f, best]
            if (t[f, best] > hi) hi = t[f, best]
          }
          if (all) print hi - lo
        }
      }' $(for n in "${eight[@]}"; do echo "$work/$n.changes"; done) | sort -n > "$work/spread"
    m=$(wc -l < "$work/spread")
    emit 7 "eight outputs: frame-start spread at $m picture changes, median (ms)" \
      "$([ "$m" -gt 0 ] && awk -v n="$m" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }' \
        "$work/spread" || echo -)" -
    emit 7 "eight outputs: picture changes whose starts spread over 1 ms" \
      "$(awk '$1 > 1000' "$work/spread" | wc -l)" -
    emit 7 "eight outputs: frame-start spread, largest over ${seconds} s (ms)" \
      "$([ "$m" -gt 0 ] && tail -n 1 "$work/spread" | awk '{ printf "%.2f", $1 / 1000 }' ||
        echo -)" "<= 1"
  else
    emit 7 "eight outputs: not all of them played" - -
  fi
  end_program
  stop_emulators
  for first in slow gone vanishes; do
    for n in "${eight[@]}"; do start_emulator "$n" etherdream; done
    [ "$first" = slow ] && emu a "slow 30"
    [ "$first" = gone ] && emu a away
    args=()
    for n in "${eight[@]}"; do args+=(--device "$(ed "$n")"); done
    mkdir -p "$work/r7$first"
    cp "$work/circle.mot" "$work/r7$first/"
    start_program "r7$first" 'set cb2 0\nclick Button1\nwait 600000\n' "${args[@]}" circle.mot
    case $first in
      slow) what="first --device answers 30 ms late" ;;
      gone) what="first --device gone at start" ;;
      vanishes) what="first --device gone in the show" ;;
    esac
    if wait_playing "${eight[@]:1}"; then
      if [ "$first" = vanishes ]; then
        emu a away
        sleep 1
      fi
      sleep 2
      emit 7 "$what: others' least share of rate (%)" \
        "$(least_share "${eight[@]:1}")" ">= 99"
    else
      sleep 2
      emit 7 "$what, not all played: others' least (%)" \
        "$(least_share "${eight[@]:1}")" ">= 99"
    fi
    end_program
    stop_emulators
  done
fi

echo "$failed figure(s) missed their goal; seconds per row $seconds, the box $box s," \
  "$(nproc) processors"
exit 0
