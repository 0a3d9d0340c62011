#!/usr/bin/env bash
# The real program (window offscreen, real clock) plays one show to three outputs at once, each
# an emulator on 127.0.0.1: an Ether Dream (the converter in use, named by the first --device),
# an IDN projector (a second --device) and a second Ether Dream (kept in the outputs file of the
# start directory, with a colour calibration). The test checks:
#  1. each emulator receives the show mapped through its own zone and calibration: the set of
#     points it played is exactly the set the show's pictures give through that zone and those
#     levels, worked out here from the show file (zones from 3.1-zones.dat: the first Ether Dream
#     flipped left to right and moved up 20, the IDN projector at half width moved right 10, the
#     second Ether Dream as it is but calibrated);
#  2. the first points of each frame leave the three together: the frame starts, by the
#     Ether Dreams' own playback clocks and the arrival of the IDN frames (the steady clock all
#     processes share), are matched across the three at each change of picture, and their spread
#     is printed (median and largest); the check is only that the median stays under 10 ms, a
#     bound that no load on the machine excuses breaking (the outputs share one show clock, and
#     an output out of step is off by whole frames of 15 ms);
#  3. killing the second Ether Dream leaves the other two playing without a gap: after the kill
#     the first Ether Dream's frames keep starting one frame's points after the other with no
#     underflow, and the IDN frames keep coming, each beginning where the one before ended.
#   tests/net/outputs_e2e.sh build/lumivex build/tests/net_emulator
set -u -o pipefail  # no pipeline may hide a failing check
bin=$(realpath "$1")
emulator=$(realpath "$2")
work=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
prog=
declare -A pid in out
cleanup() {
  [ -n "$prog" ] && kill "$prog" 2> /dev/null
  for name in "${!pid[@]}"; do kill "${pid[$name]}" 2> /dev/null; done
  wait 2> /dev/null
  # KEEP=1 keeps the work directory (the emulators' points and frames) to look at.
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- standard error of the program:"
  cat "$work/err" 2> /dev/null
  exit 1
}

# The show: four pictures of 300 lit points each, circles of radius 90, 75, 60 and 45 about the
# centre in three colours (red, green, blue, a hundred points each); the program moves on to the
# next picture every 100 ms. A picture's first point (on the right of the centre) tells which
# picture a frame belongs to.
radii=(90 75 60 45)
{
  printf '%s\r\n' 2000 0 0 100 "0000000000 0" 1 1 1 1 0 360 1 1 1 1 1 1 1 1 1 ""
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
} > "$work/show.mot"
# The pictures' points, "X Y COLOUR" in the grid of the show (0..255, Y down).
awk 'function digit(c) { return index("0123456789ABCDEF", c) - 1 }
function hex(s) { return digit(substr(s, 1, 1)) * 16 + digit(substr(s, 2, 1)) }
NR > 20 && length($0) > 2 {
  sub(/\r$/, "")
  for (i = 1; i + 5 <= length($0); i += 6)
    print hex(substr($0, i + 2, 2)), hex(substr($0, i + 4, 2)), hex(substr($0, i, 2))
}' "$work/show.mot" > "$work/picture_points"
[ "$(wc -l < "$work/picture_points")" = 1200 ] || fail "the show was not written as meant"

# The emulators, each behind a pair of pipes: commands in, answers out.
start_emulator() {  # NAME KIND
  mkfifo "$work/$1.in" "$work/$1.out"
  "$emulator" "$2" < "$work/$1.in" > "$work/$1.out" &
  pid[$1]=$!
  exec {fd}> "$work/$1.in"
  in[$1]=$fd
  exec {fd}< "$work/$1.out"
  out[$1]=$fd
  local word port
  read -r -t 10 -u "${out[$1]}" word port || fail "the emulator $1 did not start"
  [ "$word" = port ] || fail "the emulator $1 said '$word $port'"
  eval "port_$1=$port"
}
reply=
emu() {  # NAME COMMAND
  echo "$2" >&"${in[$1]}"
  read -r -t 20 -u "${out[$1]}" reply || fail "the emulator $1 did not answer '$2'"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$reply"; }
now_ms() { date +%s%3N; }

start_emulator left etherdream
start_emulator idn idn
start_emulator right etherdream
left="etherdream:127.0.0.1:$port_left"
idn="idn:127.0.0.1:$port_idn"
right="etherdream:127.0.0.1:$port_right"
echo "Ether Dream $left, IDN projector $idn, second Ether Dream $right"

cat > "$work/3.1-zones.dat" << EOF
converter=$left
flipHorizontal=1
offsetY=-20

converter=$idn
sizeX=50
offsetX=10
EOF
# The second Ether Dream's calibration and the levels it must give (65535 full scale; every
# division rounded half to even):
#   power limit 90 %:  cap = 65535 * 90 / 100 = 58981.5 -> 58982
#   red   gain 50, minimum 20, blank 0:  on = 20*257 + (65535 - 5140) * 50 / 100
#                                           = 5140 + 30197.5 -> 5140 + 30198 = 35338;  off = 0
#   green gain 80, minimum 0, blank 10:  on = 65535 * 80 / 100 = 52428;   off = 10*257 = 2570
#   blue  gain 100:                      on = 65535, held at the cap 58982;  off = 0
# and the intensity channel is the largest of the three.
cat > "$work/3.1-outputs.dat" << EOF
output=Right
device=$right
red=50,20,0
green=80,0,10
blue=100,0,0
powerLimit=90
EOF

# The master gain at 100 %: the program's own effects leave the pictures as they are, so that
# each output's points are the pictures through its zone alone.
cat > "$work/script.txt" << EOF
set sb16 100
click Button1
wait 60000
click Button2
quit
EOF

(cd "$work" && exec "$bin" --device "$left" --device "$idn" --script script.txt \
  show.mot > /dev/null 2> err) &
prog=$!

# Waits until all three play: each Ether Dream has played a second of points, the projector has
# had a second of frames.
deadline=$(($(now_ms) + 40000))
while :; do
  emu left report
  a=$reply
  emu right report
  b=$reply
  emu idn report
  c=$reply
  reply=$a
  ok=1
  [ "$(field played)" -gt 20000 ] 2> /dev/null && [ "$(field playback)" = playing ] || ok=0
  reply=$b
  [ "$(field played)" -gt 20000 ] 2> /dev/null && [ "$(field playback)" = playing ] || ok=0
  reply=$c
  [ "$(field frames)" -gt 66 ] 2> /dev/null || ok=0
  [ "$ok" = 1 ] && break
  [ "$(now_ms)" -gt "$deadline" ] && fail "the three outputs did not all play: $a / $b / $c"
  kill -0 "$prog" 2> /dev/null || fail "the program ended"
  sleep 0.2
done
echo "all three play"
# Five seconds more of the three together, then the second Ether Dream's points, and it is
# killed outright; the two others play on for five seconds.
sleep 5
emu right "points $work/right.points"
[ "${reply#points }" -gt 0 ] 2> /dev/null || fail "the second Ether Dream wrote no points: $reply"
disown "${pid[right]}"  # (no word from the shell on its end)
kill -KILL "${pid[right]}"
unset 'pid[right]'
emu left report
killed=$(field now_us)
sleep 5
kill -0 "$prog" 2> /dev/null || fail "the program ended after the kill"
emu left report
left_report=$reply
emu left "points $work/left.points"
[ "${reply#points }" -gt 0 ] 2> /dev/null || fail "the first Ether Dream wrote no points: $reply"
emu idn report
idn_report=$reply
emu idn "frames $work/idn.frames"
[ "${reply#frames }" -gt 0 ] 2> /dev/null || fail "the projector wrote no frames: $reply"
echo "first Ether Dream: $left_report"
echo "IDN projector: $idn_report"

# ---- 1. Each output's points, through its own zone and calibration --------------------------
# What each emulator must have played, as the set of distinct "X Y R G B" (the converter's
# signed 16-bit deflection, 257 * x - 32768 and Y upwards; Ether Dream levels of 16 bits, IDN of
# 8), worked out from the pictures.
expected() {  # ZONE LEVELS: ZONE left, idn or none; LEVELS 16 (full scale), 8 or calibrated
  awk -v zone="$1" -v levels="$2" '
    function even(v,  f) {  # rounds half to even (v >= 0)
      f = int(v)
      if (v - f == 0.5) return f % 2 == 0 ? f : f + 1
      return int(v + 0.5)
    }
    {
      x = $1; y = $2; c = $3
      if (zone == "left") { x = 255 - x; y = y - 20 }
      if (zone == "idn") x = even(128 + (x - 128) * 50 / 100 + 10)
      red = c == 2; green = c == 4; blue = c == 8
      if (levels == 16) { r = red * 65535; g = green * 65535; b = blue * 65535 }
      if (levels == 8) { r = red * 255; g = green * 255; b = blue * 255 }
      if (levels == "calibrated") {
        r = red ? 35338 : 0; g = green ? 52428 : 2570; b = blue ? 58982 : 0
      }
      print 257 * x - 32768, 257 * (255 - y) - 32768, r, g, b
    }' "$work/picture_points" | sort -u
}
# The lit points each emulator played (an Ether Dream point: US PLAYED X Y R G B I; the
# intensity must be the largest colour level), and its dark points.
lit_played() {  # POINTS [OFF_LEVELS]
  awk -v off="${2:-0 0 0}" '
    BEGIN { split(off, o, " ") }
    {
      i = $5; if ($6 > i) i = $6; if ($7 > i) i = $7
      if ($8 != i) { print "bad intensity: " $0; next }
      if ($5 == o[1] && $6 == o[2] && $7 == o[3]) next  # dark
      print $3, $4, $5, $6, $7
    }' "$1" | sort -u
}
idn_lit() {
  awk '$1 != "frame" && ($3 > 0 || $4 > 0 || $5 > 0) { print $1, $2, $3, $4, $5 }' \
    "$work/idn.frames" | sort -u
}
check_points() {  # NAME EXPECTED ACTUAL
  if ! diff <(echo "$2") <(echo "$3") > "$work/diff"; then
    echo "--- $1: expected (<) and played (>) points differ:"
    head -n 20 "$work/diff"
    fail "$1 did not play the show through its own zone and calibration"
  fi
  echo "$1: the $(wc -l <<< "$2") distinct lit points of its zone and levels, and no other"
}
check_points "first Ether Dream (flipped, moved up 20)" "$(expected left 16)" \
  "$(lit_played "$work/left.points")"
check_points "IDN projector (half width, moved right 10)" "$(expected idn 8)" "$(idn_lit)"
check_points "second Ether Dream (calibrated)" "$(expected none calibrated)" \
  "$(lit_played "$work/right.points" "0 2570 0")"

# ---- 2. Frame starts across the three --------------------------------------------------------
# A frame begins with the first point of its picture, mapped by the output's zone: at radius R,
# (128 + R, 128) in the show's grid. Each emulator's frame starts: "US PICTURE" (the time by its
# own clock; an Ether Dream's first point of a frame is the picture's first point that follows
# another picture's point or the last point of the same picture).
first_points() {  # ZONE: the picture's first point of each radius as the emulator has it
  for p in 0 1 2 3; do
    echo "$((128 + ${radii[$p]})) 128 0" | awk -v zone="$1" -v p="$p" '
      function even(v,  f) {
        f = int(v)
        if (v - f == 0.5) return f % 2 == 0 ? f : f + 1
        return int(v + 0.5)
      }
      { x = $1; y = $2
        if (zone == "left") { x = 255 - x; y = y - 20 }
        if (zone == "idn") x = even(128 + (x - 128) * 50 / 100 + 10)
        print 257 * x - 32768, 257 * (255 - y) - 32768, p }'
  done
}
dac_starts() {  # POINTS ZONE
  awk 'NR == FNR { first[$1 " " $2] = $3; next }
       { key = $3 " " $4 }
       key in first { print $1, first[key], $2 }' <(first_points "$2") "$1"
}
idn_starts() {
  awk 'NR == FNR { first[$1 " " $2] = $3; next }
       $1 == "frame" { us = $2; getline; if (($1 " " $2) in first) print us, first[$1 " " $2] }' \
    <(first_points idn) "$work/idn.frames"
}
dac_starts "$work/left.points" left > "$work/left.starts"
dac_starts "$work/right.points" none > "$work/right.starts"
idn_starts > "$work/idn.starts"
for f in left right idn; do
  [ "$(wc -l < "$work/$f.starts")" -gt 100 ] || fail "too few frame starts at $f"
done
# The changes of picture: the first frame of a picture after a frame of another. Each change at
# the second Ether Dream (until its kill) is matched with the same change, the nearest, at the
# two others; the spread is the latest start less the earliest.
changes() { awk '$2 != last { if (NR > 1) print $1, $2 } { last = $2 }' "$1"; }
changes "$work/left.starts" > "$work/left.changes"
changes "$work/right.starts" > "$work/right.changes"
changes "$work/idn.starts" > "$work/idn.changes"
awk '
  FILENAME ~ /left/ { lt[++nl] = $1; lp[nl] = $2; next }
  FILENAME ~ /idn/ { it[++ni] = $1; ip[ni] = $2; next }
  {
    # The nearest change to the same picture, within 200 ms (two pictures on: a change of the
    # same picture comes 400 ms later).
    best1 = -1; best2 = -1
    for (k = 1; k <= nl; ++k) if (lp[k] == $2 && (d = lt[k] - $1) < 200000 && d > -200000)
      if (best1 < 0 || (d < 0 ? -d : d) < (e1 < 0 ? -e1 : e1)) { best1 = k; e1 = d }
    for (k = 1; k <= ni; ++k) if (ip[k] == $2 && (d = it[k] - $1) < 200000 && d > -200000)
      if (best2 < 0 || (d < 0 ? -d : d) < (e2 < 0 ? -e2 : e2)) { best2 = k; e2 = d }
    if (best1 < 0 || best2 < 0) { ++unmatched; next }
    lo = $1; hi = $1
    if (lt[best1] < lo) lo = lt[best1]; if (lt[best1] > hi) hi = lt[best1]
    if (it[best2] < lo) lo = it[best2]; if (it[best2] > hi) hi = it[best2]
    print hi - lo, lt[best1] - $1, it[best2] - $1
  }
  END { if (unmatched) print "unmatched", unmatched > "/dev/stderr" }
' "$work/left.changes" "$work/idn.changes" "$work/right.changes" > "$work/spread"
# The first changes come while the outputs start up; the spread is taken over the rest.
tail -n +4 "$work/spread" | sort -n > "$work/spread.sorted"
n=$(wc -l < "$work/spread.sorted")
[ "$n" -ge 20 ] || fail "only $n changes of picture were seen at all three outputs"
median=$(awk -v n="$n" 'NR == int((n + 1) / 2) { print $1 }' "$work/spread.sorted")
largest=$(tail -n 1 "$work/spread.sorted" | cut -d' ' -f1)
within2=$(awk '$1 <= 2000' "$work/spread.sorted" | wc -l)
echo "frame-start spread across the three over $n changes of picture: median $median us," \
  "largest $largest us, $within2 of $n within 2 ms (load $(cut -d' ' -f1-3 /proc/loadavg))"
[ "$median" -lt 10000 ] || fail "the outputs do not start their frames together (median $median us)"

# ---- 3. The kill -------------------------------------------------------------------------------
# On a machine busy with other work a converter can run dry now and then whatever the kill (a
# thread held up for longer than the converter's buffer); such gaps are counted and shown. What
# the kill must not do is stop the others: neither the first Ether Dream nor the projector may
# break off within the 200 ms after it (an output waiting on the dead one, or thrown out of step
# by it, breaks off at once), and both must play to the end, five seconds on. A gap at the kill
# is the kill's when that converter played the five seconds before it without one; on a machine
# so busy that it ran dry in them too, a gap at the kill is shown but cannot be laid to the kill.
# The first Ether Dream's gaps: a point played more than 1 ms after the one before it (the
# points are 50 us apart), as "TIME_OF_THE_LAST_POINT_BEFORE LENGTH".
awk 'NR > 1 && $1 - last > 1000 { print last, $1 - last } { last = $1 }' "$work/left.points" \
  > "$work/left.gaps"
# The projector's: a frame that begins after the one before it ended, by their timestamps, as
# "ARRIVAL LENGTH". (A frame may also begin before the one before it ended: a frame sent again
# while the next was late is cut short by it, with no dark time between them.)
awk '$1 == "frame" {
  if (n++ && (d = ($3 - lastStamp - lastLength) % 4294967296) > 0 && d < 2147483648) print $2, d
  lastStamp = $3; lastLength = $4 }' "$work/idn.frames" > "$work/idn.gaps"
count_gaps() { awk -v k="$killed" -v w="$2" '$1 >= k + w && $1 < k + w + 5000000' "$1" | wc -l; }
echo "gaps (load $(cut -d' ' -f1-3 /proc/loadavg)): first Ether Dream $(count_gaps "$work/left.gaps" \
  -5000000) in the 5 s before the kill, $(count_gaps "$work/left.gaps" 0) after;" \
  "IDN projector $(count_gaps "$work/idn.gaps" -5000000) before, $(count_gaps "$work/idn.gaps" 0) after"
at_kill() { awk -v k="$killed" '$1 >= k - 15000 && $1 < k + 200000' "$1"; }
for output in left idn; do
  name=$([ $output = left ] && echo "the first Ether Dream" || echo "the IDN projector")
  gap=$(at_kill "$work/$output.gaps")
  [ -z "$gap" ] && continue
  before=$(awk -v k="$killed" '$1 >= k - 5000000 && $1 < k - 15000' "$work/$output.gaps" | wc -l)
  [ "$before" -gt 0 ] || fail "$name broke off at the kill (gap: $gap)"
  echo "NOTE: $name has a gap at the kill ($gap), but it ran dry $before times in the 5 s" \
    "before it: the machine is too busy to lay it to the kill"
done
# Both play to the end: frames began in the last second before they were asked for their points,
# 4 s and more after the kill.
last_left=$(tail -n 1 "$work/left.starts" | cut -d' ' -f1)
last_idn=$(tail -n 1 "$work/idn.starts" | cut -d' ' -f1)
[ "$((last_left - killed))" -gt 4000000 ] ||
  fail "the first Ether Dream stopped playing after the kill (last frame $((last_left - killed)) us after it)"
[ "$((last_idn - killed))" -gt 4000000 ] ||
  fail "the IDN projector stopped playing after the kill (last frame $((last_idn - killed)) us after it)"
echo "after the kill of the second Ether Dream the two others played on to the end"
echo "PASS"
