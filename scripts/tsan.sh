#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer (in build-tsan, without Qt) and runs the tests of the
# threads that play the network converters, the emulated converters beside them, the output
# watchdog and the safety layer: the network converters and streams, the frame player, the
# watchdog, BLACKOUT and the projection zones. Any race TSan reports fails the run (halt_on_error
# is off so that every report of a run is seen; the exit code says whether there was one).
#   scripts/tsan.sh [EXTRA GTEST FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
filter='EtherDream*:Idn*:Net*:FramePlayer*:Watchdog*:Blackout*:ProjectionZones*'
[ $# -gt 0 ] && filter=$1
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_WITH_QT=OFF \
  -DLUMIVEX_BENCH=OFF -DLUMIVEX_TSAN=ON > /dev/null
nice -n 10 cmake --build build-tsan -j "$(nproc)" --target lumivex_tests
# TSan maps its shadow memory where a high address-space randomisation would not leave room.
run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2> /dev/null || echo 0)" -gt 28 ] && command -v setarch > /dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "${run[@]}" ./build-tsan/tests/lumivex_tests --gtest_filter="$filter"
