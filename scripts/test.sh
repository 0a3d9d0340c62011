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
fuzz() {  # fuzz TARGET SEED_FOLDER: a short run; longer runs by hand with LUMIVEX_FUZZ_SECONDS
  rm -rf "build-fuzz/$1-corpus" && mkdir -p "build-fuzz/$1-corpus" && cp "$2"/* "build-fuzz/$1-corpus/"
  echo "-- $1"
  "./build-fuzz/$1" -max_total_time="${LUMIVEX_FUZZ_SECONDS:-20}" -max_len=4096 -timeout=10 \
    -print_final_stats=1 "build-fuzz/$1-corpus" 2>&1 | tail -n 12
}
fuzz mot_reader_fuzz fuzz/corpus
fuzz ilda_reader_fuzz fuzz/ilda_corpus
fuzz settings_reader_fuzz fuzz/settings_corpus
fuzz live_keys_fuzz fuzz/live_corpus
fuzz motlist_fuzz fuzz/motlist_corpus
fuzz bmp_reader_fuzz fuzz/bmp_corpus
fuzz zones_reader_fuzz fuzz/zones_corpus
fuzz zone_cut_fuzz fuzz/zone_cut_corpus
fuzz script_parser_fuzz fuzz/script_corpus
fuzz osc_packet_fuzz fuzz/osc_corpus
fuzz artnet_fuzz fuzz/artnet_corpus
fuzz sacn_fuzz fuzz/sacn_corpus
echo "fuzz: no crash, hang or leak found"
