#!/usr/bin/env bash
# Builds Lumivex and runs every test: the unit and end-to-end tests, the same again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of the show-file fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_WITH_QT=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

echo "== sanitizers (address, undefined behaviour)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVEX_WITH_QT=OFF -DLUMIVEX_BENCH=OFF \
  -DLUMIVEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

echo "== fuzzing the show-file reader"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMIVEX_WITH_QT=OFF -DLUMIVEX_TESTS=OFF -DLUMIVEX_BENCH=OFF -DLUMIVEX_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target mot_reader_fuzz
rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus && cp fuzz/corpus/* build-fuzz/corpus/
./build-fuzz/mot_reader_fuzz -max_total_time="${LUMIVEX_FUZZ_SECONDS:-20}" -max_len=4096 -timeout=10 \
  -print_final_stats=1 build-fuzz/corpus 2>&1 | tail -n 12
echo "fuzz: no crash, hang or leak found"
