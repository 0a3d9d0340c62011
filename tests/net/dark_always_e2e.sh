#!/usr/bin/env bash
# The real program (window offscreen, real clock) plays a show to three emulated Ether Dreams on
# 127.0.0.1 (the first --device is the converter in use, the two others outputs beside it), and
# is then ended or blacked out in the ways that leave a beam lit when they go wrong:
#  1. SIGSEGV, then (a new run) SIGABRT: every Ether Dream receives its stop command after the
#     signal, after whole commands only (no connection ends in the middle of a data packet),
#     and the signal ends the program (status 128 + the signal);
#  2. the network converter dialog open (clicked as the operator does, during the show): an OSC
#     /lumivex/blackout stops every Ether Dream although the window thread is held by the
#     dialog (the trace shows it has not yet carried the blackout out), the beam stays dark,
#     and SIGTERM then closes the dialog and ends the program the normal way (status 0);
#  3. the same dialog, a Monitor OFF message box, and the question about unsaved changes
#     open, each in a run of its own: SIGTERM ends the program the normal way and every Ether
#     Dream receives its stop after the signal; the unsaved edit is kept in the recovery copy.
# The times are printed: from the last report before the OSC message to each converter's stop
# (by the emulators' own steady clocks), and from SIGTERM to the program's end. The checks
# themselves only bound them generously.
#   tests/net/dark_always_e2e.sh build/lumivex build/tests/net_emulator
# PARTS="1 3" runs only those parts.
set -u -o pipefail  # no pipeline may hide a failing check
bin=$(realpath "$1")
emulator=$(realpath "$2")
work=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
ulimit -c 0  # the crash signals are meant: no core files
prog=
names=(a b c)
declare -A pid in out
cleanup() {
  [ -n "$prog" ] && kill -KILL "$prog" 2> /dev/null
  for name in "${!pid[@]}"; do kill "${pid[$name]}" 2> /dev/null; done
  wait 2> /dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($run): $*"
  echo "--- standard error of the program:"
  cat "$work/$run.err" 2> /dev/null
  echo "--- trace (without port writes):"
  grep -v '^out ' "$work/$run.trace" 2> /dev/null | tail -n 20
  exit 1
}

source "$(dirname "$0")/circle_show.sh"
write_circle_show "$work/circle.mot"

start_emulator() {  # NAME
  rm -f "$work/$1.in" "$work/$1.out"
  mkfifo "$work/$1.in" "$work/$1.out"
  "$emulator" etherdream < "$work/$1.in" > "$work/$1.out" &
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
stop_emulators() {
  for name in "${names[@]}"; do
    echo quit >&"${in[$name]}"
    exec {in[$name]}>&- {out[$name]}<&-
    wait "${pid[$name]}" 2> /dev/null
    unset "pid[$name]"
  done
}
reply=
emu() {  # NAME COMMAND
  echo "$2" >&"${in[$1]}"
  read -r -t 20 -u "${out[$1]}" reply || fail "the emulator $1 did not answer '$2'"
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$reply"; }
now_ms() { date +%s%3N; }
# The first stop an emulator received after the time (µs of its clock), or nothing.
stop_after() {  # US
  tr ',' '\n' <<< "$(field stop_us)" | awk -v t="$1" '$1 != "none" && $1 > t { print; exit }'
}

# Starts three fresh emulators and the program on them with the script; waits until all three
# play. OPTIONS are further options of the program.
start_run() {  # RUN SCRIPT [OPTIONS...]
  run=$1
  local script=$2
  shift 2
  for name in "${names[@]}"; do start_emulator "$name"; done
  printf '%b' "$script" > "$work/$run.script"
  (cd "$work" && exec "$bin" --device "etherdream:127.0.0.1:$port_a" \
    --device "etherdream:127.0.0.1:$port_b" --device "etherdream:127.0.0.1:$port_c" \
    --script "$run.script" --trace "$run.trace" "$@" circle.mot > /dev/null 2> "$run.err") &
  prog=$!
  local deadline=$(($(now_ms) + 40000)) ok name
  while :; do
    ok=1
    for name in "${names[@]}"; do
      emu "$name" report
      [ "$(field played)" -gt 20000 ] 2> /dev/null && [ "$(field playback)" = playing ] || ok=0
    done
    [ "$ok" = 1 ] && break
    [ "$(now_ms)" -gt "$deadline" ] && fail "the three Ether Dreams did not all play: $reply"
    kill -0 "$prog" 2> /dev/null || fail "the program ended"
    sleep 0.2
  done
}

# Every emulator playing at note_times got a stop after it, and no connection ended inside a
# command; waits until each has seen the program go.
check_stopped() {  # SINCE_US(name -> value in since_NAME)
  local name deadline
  for name in "${names[@]}"; do
    deadline=$(($(now_ms) + 10000))
    while :; do
      emu "$name" report
      [ "$(field connected)" = 0 ] && break
      [ "$(now_ms)" -gt "$deadline" ] && fail "$name: the program's connection stayed: $reply"
      sleep 0.05
    done
    local since was
    eval "since=\$since_$name was=\$playing_$name"
    # One that had already stopped by itself (an output beside the converter in use gets no new
    # frame while a box holds the window thread) has its stop from then.
    [ "$was" = playing ] || since=0
    [ -n "$(stop_after "$since")" ] || fail "$name received no stop after the signal: $reply"
    [ "$(field half)" = 0 ] || fail "$name: a connection ended inside a command: $reply"
  done
}

note_times() {  # the emulators' clocks now, as since_NAME, and their playback as playing_NAME
  local name
  for name in "${names[@]}"; do
    emu "$name" report
    eval "since_$name=$(field now_us) playing_$name=$(field playback)"
  done
}

play='set sb16 100\nclick Button1\nwait 600000\n'

parts=" ${PARTS:-1 2 3} "
part() { [[ $parts == *" $1 "* ]]; }

# ---- 1. A crash stops every converter ------------------------------------------------------
part 1 && for sig in SEGV ABRT; do
  start_run "crash-$sig" "$play"
  note_times
  kill -s "$sig" "$prog"
  wait "$prog"
  status=$?
  prog=
  [ "$status" = $((128 + $(kill -l "$sig"))) ] || fail "exit status $status"
  check_stopped
  echo "SIG$sig: every Ether Dream received its stop, no half packet (status $status)"
  stop_emulators
done

# ---- 2. BLACKOUT by OSC with the network converter dialog open -----------------------------
osc_port=$((20000 + $$ % 20000))
dialog='set sb16 100\nclick Button1\nwait 1000\nclick NetworkConverter1\nwait 600000\n'
if part 2; then
start_run dialog-blackout "$dialog" --osc "$osc_port"
sleep 3  # the dialog opens a second into the show
note_times
t0=0
for name in "${names[@]}"; do
  eval "t=\$since_$name"
  [ "$t" -gt "$t0" ] && t0=$t
done
# The converter in use plays its last frame on while the dialog is open; the outputs beside it
# get no new frame and stop by themselves after their hold time.
[ "$playing_a" = playing ] || fail "the converter in use did not play on with the dialog open"
oscsend 127.0.0.1 "$osc_port" /lumivex/blackout || fail "oscsend"
worst=0
for name in "${names[@]}"; do
  deadline=$(($(now_ms) + 10000))
  eval "was=\$playing_$name"
  while :; do
    emu "$name" report
    at=$(stop_after "$t0")
    [ "$was" != playing ] && at=$t0
    [ -n "$at" ] && [ "$(field playback)" = idle ] && break
    [ "$(now_ms)" -gt "$deadline" ] && fail "$name did not stop after the OSC blackout: $reply"
    sleep 0.02
  done
  took=$((at - t0))
  [ "$took" -gt "$worst" ] && worst=$took
  eval "played_$name=$(field played)"
done
echo "OSC blackout, the dialog open: every Ether Dream stopped, the last $((worst / 1000)).$((worst % 1000 / 100)) ms after the last report before the message (playing before it: a $playing_a, b $playing_b, c $playing_c)"
[ "$worst" -lt 2000000 ] || fail "the stops took $worst µs"
# The window thread is held by the dialog: it has not carried the blackout out, and the beam
# stays dark meanwhile.
sleep 1
grep -q '^remote blackout' "$work/$run.trace" &&
  fail "the blackout was carried out on the window thread: the dialog was not open"
for name in "${names[@]}"; do
  emu "$name" report
  eval "before=\$played_$name"
  [ "$(field playback)" = idle ] && [ "$(field played)" = "$before" ] ||
    fail "$name played again after the blackout: $reply"
done
start=$(now_ms)
kill -TERM "$prog"
wait "$prog"
status=$?
prog=
took=$(($(now_ms) - start))
echo "SIGTERM with the dialog open: the program ended after $took ms (status $status)"
[ "$status" = 0 ] || fail "exit status $status: not the normal end"
[ "$took" -lt 10000 ] || fail "the end took $took ms"
grep -qx 'signal 15' "$work/$run.trace" || fail "the trace does not name the signal"
stop_emulators
fi

# ---- 3. SIGTERM with a dialog or a message box open ----------------------------------------
declare -A held=(
  [dialog]="$dialog"
  [monitor-off]='set sb16 100\nclick Button1\nwait 1000\nclick Button29\nwait 600000\n'
  [unsaved]='mouse 30 30 left\nset sb16 100\nclick Button1\nwait 1000\nclick Beenden1\nwait 600000\n'
)
part 3 && for what in dialog monitor-off unsaved; do
  start_run "term-$what" "${held[$what]}"
  sleep 3  # the box opens a second into the show
  note_times
  start=$(now_ms)
  kill -TERM "$prog"
  wait "$prog"
  status=$?
  prog=
  took=$(($(now_ms) - start))
  [ "$status" = 0 ] || fail "exit status $status: not the normal end"
  [ "$took" -lt 10000 ] || fail "the end took $took ms"
  grep -qx 'signal 15' "$work/$run.trace" || fail "the trace does not name the signal"
  check_stopped
  # The question is not answered by the signal: the edit is kept in the recovery copy.
  if [ "$what" = unsaved ]; then
    [ -f "$work/3.1-recovery.mot" ] || fail "the unsaved edit was not kept in 3.1-recovery.mot"
    rm -f "$work/3.1-recovery.mot"
  fi
  echo "SIGTERM with $what open: ended after $took ms (status 0), every Ether Dream stopped"
  stop_emulators
done
echo "all runs passed"
