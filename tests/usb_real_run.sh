#!/usr/bin/env bash
# The real program (real clock, no window) plays a show to the built-in USB converter, whose
# frames go out from a thread of their own. The trace, which records every call of the driver
# library, must show: frames flowing; through a 150 ms stall of the window thread the converter
# playing on (shorter than the hold time); during a 600 ms stall the converter stopped, the
# frames resuming after it; and after Stop the converter stopped with no frame after that.
#   tests/usb_real_run.sh build/lumivex
set -u -o pipefail  # no pipeline may hide a failing check
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  echo "--- the trace's USB lines and markers:"
  grep -v '^out ' "$work/trace" | cut -c1-40 | head -n 80
  echo "--- standard error:"
  cat "$work/err"
  exit 1
}

source "$(dirname "$0")/net/circle_show.sh"
write_circle_show "$work/circle.mot"
# Each "print Panel8" leaves a marker line in the trace.
cat > "$work/script.txt" << 'SCRIPT'
click EasyLaseUSB1
click Button1
wait 1500
print Panel8
stall 150
print Panel8
wait 500
print Panel8
stall 600
print Panel8
wait 1000
print Panel8
click Button2
wait 100
print Panel8
wait 500
print Panel8
quit
SCRIPT

(cd "$work" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work timeout 60 "$bin" \
  --script script.txt --trace trace circle.mot > /dev/null 2> err)
rc=$?
[ "$rc" = 0 ] || fail "the program ended with $rc"

# The USB lines between the seven markers, as eight sections: 0 before the first stall, 1 a stall
# of 150 ms, 2 after it, 3 a stall of 600 ms, 4 after it, 5 Stop and the 100 ms after it (less
# than the hold time, so a stop there is Stop's own), 6 the half second after that, 7 Exit.
grep -E '^(usb-|Panel8=)' "$work/trace" | awk '
  /^Panel8=USB/ { ++section; next }
  { print section + 0, $1 }' > "$work/sections"
count() { awk -v s="$1" -v w="$2" '$1 == s && $2 == w' "$work/sections" | wc -l; }
[ "$(grep -c '^Panel8=USB EasyLase' "$work/trace")" = 7 ] || fail "the markers are not all there"
before=$(count 0 usb-frame)
[ "$before" -ge 10 ] || fail "only $before frames in the first 1.5 s"
# (The stop at start-up comes before the first frame.)
awk '$1 == 0' "$work/sections" | sed -n '/usb-frame/,$p' | grep -q usb-stop &&
  fail "the converter was stopped while frames flowed"
# A stall shorter than the hold time: the converter plays its last frame on.
[ "$(count 1 usb-stop)" = 0 ] || fail "a 150 ms stall stopped the converter"
[ "$(count 2 usb-frame)" -ge 5 ] || fail "the frames did not go on after the 150 ms stall"
# A longer one: the converter is stopped, and plays again after it.
[ "$(count 3 usb-stop)" -ge 1 ] || fail "a 600 ms stall did not stop the converter"
after=$(count 4 usb-frame)
[ "$after" -ge 10 ] || fail "only $after frames in the second after the stall"
# Stop stops the converter at once (within 100 ms, before the hold time could), after its last
# frame; no frame follows.
awk '$1 == 5' "$work/sections" > "$work/after-stop"
awk '$2 == "usb-stop" { stopped = 1 } $2 == "usb-frame" { stopped = 0 }
  END { exit !stopped }' "$work/after-stop" || fail "Stop did not stop the converter after its last frame"
[ "$(count 6 usb-frame)" = 0 ] || fail "a frame went out after Stop"
echo "frames: $before before the stalls, $after after them; played on through 150 ms, stopped in 600 ms and at Stop"
