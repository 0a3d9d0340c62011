#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer (in build-tsan, without Qt) and runs the tests of the
# threads that play the network converters, the show's own thread and its lock, the emulated converters beside them, the output
# watchdog and the safety layer: the network converters and streams, the frame player, the USB
# converter's player, the IDN scan, the watchdog, BLACKOUT, the projection zones, the outputs,
# their show clock and colour levels, the beam tap that hands frames to the displays, the
# ownership of the outputs put aside; then the
# program itself (without its window) in the end-to-end test in which the Ether Dream goes away
# during a show and comes back, in the one that plays to the USB converter through stalls, in
# the one that plays to three outputs at once, and in the crashes with three Ether Dreams. Any race
# TSan reports fails the run (halt_on_error is off so that every report of a run is seen; the
# exit code says whether there was one).
#   scripts/tsan.sh [GTEST FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
filter='ShowThread*:Ownership*:EtherDream*:Idn*:Net*:FramePlayer*:EasyLaseStream*:Watchdog*:Blackout*:ProjectionZones*:RemoteSockets*:RemoteEmergency*:RemoteSacnSources*:MidiLearn*:Signals*:StatusLog*:Outputs.*:InStep*:ShowClock*:ColourCalibration*:BeamTap*'
[ $# -gt 0 ] && filter=$1
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_WITH_QT=OFF \
  -DLUMIVEX_BENCH=OFF -DLUMIVEX_TSAN=ON > /dev/null
nice -n 10 cmake --build build-tsan -j "$(nproc)" --target lumivex_tests lumivex net_emulator
# TSan maps its shadow memory where a high address-space randomisation would not leave room.
run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2> /dev/null || echo 0)" -gt 28 ] && command -v setarch > /dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
"${run[@]}" ./build-tsan/tests/lumivex_tests --gtest_filter="$filter" || status=1
# A race in the program makes it end with TSan's exit code, which fails the test, and the
# report is in the program's standard error, which the test prints.
"${run[@]}" tests/net/reconnect_e2e.sh build-tsan/lumivex build-tsan/tests/net_emulator || status=1
"${run[@]}" tests/usb_real_run.sh build-tsan/lumivex || status=1
"${run[@]}" tests/net/outputs_e2e.sh build-tsan/lumivex build-tsan/tests/net_emulator || status=1
# The crashes with three Ether Dreams playing (the dialogs of the rest need the window).
PARTS=1 "${run[@]}" tests/net/dark_always_e2e.sh build-tsan/lumivex build-tsan/tests/net_emulator ||
  status=1
exit $status
