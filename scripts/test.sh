#!/usr/bin/env bash
# Checks the formatting, builds Lumivex and runs every test: the unit and end-to-end tests, the same again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each file reader's fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== formatting (.clang-format)"
git ls-files -- '*.h' '*.cpp' | xargs clang-format --dry-run --Werror
echo "every source file follows .clang-format"

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_WITH_QT=ON -DLUMIVEX_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

echo "== sanitizers (address, undefined behaviour)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVEX_WITH_QT=OFF -DLUMIVEX_BENCH=OFF \
  -DLUMIVEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

echo "== fuzzing the readers: shows, ILDA, settings, live keys, Motlist, bitmaps, scripts, zones, OSC, Art-Net, sACN; the zones' cut"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMIVEX_WITH_QT=OFF -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF -DLUMIVEX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target mot_reader_fuzz ilda_reader_fuzz settings_reader_fuzz \
  live_keys_fuzz motlist_fuzz bmp_reader_fuzz script_parser_fuzz zones_reader_fuzz zone_cut_fuzz \
  osc_packet_fuzz artnet_fuzz sacn_fuzz
# Each fuzzer runs a fixed number of inputs from a fixed seed, with the addresses of the process
# fixed (setarch -R) and the corpus not reloaded while it runs: the same inputs on every run of
# the same build, so the test command cannot fail on a random find (a slower machine stops at
# the time cap, on a prefix of the same inputs). The counts are about 20 s of each fuzzer on two
# cores. LUMIVEX_FUZZ_SECONDS=600 hunts for new finds instead, from a random seed for that long
# each: by hand, outside the test command.
fuzz() {  # fuzz TARGET SEED_FOLDER RUNS
  rm -rf "build-fuzz/$1-corpus" && mkdir -p "build-fuzz/$1-corpus" && cp "$2"/* "build-fuzz/$1-corpus/"
  echo "-- $1"
  local run=(setarch "$(uname -m)" -R) budget=(-seed=1 -runs="$3" -reload=0 -max_total_time=40)
  if [ -n "${LUMIVEX_FUZZ_SECONDS:-}" ]; then run=() budget=(-seed=0 -max_total_time="$LUMIVEX_FUZZ_SECONDS"); fi
  "${run[@]}" "./build-fuzz/$1" "${budget[@]}" -max_len=4096 -timeout=10 \
    -print_final_stats=1 "build-fuzz/$1-corpus" 2>&1 | tail -n 12
}
fuzz mot_reader_fuzz fuzz/corpus 40000
fuzz ilda_reader_fuzz fuzz/ilda_corpus 400000
fuzz settings_reader_fuzz fuzz/settings_corpus 10000
fuzz live_keys_fuzz fuzz/live_corpus 80000
fuzz motlist_fuzz fuzz/motlist_corpus 16000
fuzz bmp_reader_fuzz fuzz/bmp_corpus 80000
fuzz zones_reader_fuzz fuzz/zones_corpus 130000
fuzz zone_cut_fuzz fuzz/zone_cut_corpus 6000
fuzz script_parser_fuzz fuzz/script_corpus 400000
fuzz osc_packet_fuzz fuzz/osc_corpus 600000
fuzz artnet_fuzz fuzz/artnet_corpus 400000
fuzz sacn_fuzz fuzz/sacn_corpus 600000
echo "fuzz: no crash, hang or leak found"
