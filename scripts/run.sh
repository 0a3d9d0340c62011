#!/usr/bin/env bash
# Builds Lumivex and starts it with the demo shows. The start directory is run/ (its settings
# file 3.1.dat and live key list live there); the first start points the file list at shows/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVEX_WITH_QT=ON >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target lumivex
mkdir -p "$root/run"
# The help menu opens hilfe.html of the start directory (and is enabled only when it is there):
# a link to the guide in docs/ keeps it current.
ln -sfn "$root/docs/hilfe.html" "$root/run/hilfe.html"
if [ ! -f "$root/run/3.1.dat" ]; then
  {
    printf '%s\r\n' "LPT Adress" 956 M-Delay 0 Drive c Directory "$root/shows" P-Delay 150 Blank-Delay 7 \
      "V Hor" 1 "V Vert" 1 "V Rot" 1 Multiplikator 0 Gain 100 "Invert X" 0 "Invert Y" 0 "Invert X" 0 \
      Comport 1 "Invert blank" 0 "Switch PCB" 0 "Key Previev" 1 "Active3 Page" 1 "Key Previev" 0
    for k in $(seq 6 20); do printf '%s\r\n' "$k"; done
    printf '%s\r\n' None "BS 1" "BS 2" "BS 3" "BS 4" "BS 5" "BS 6" "BS 7" "BS 8" " " " " " " " " " " " "
  } > "$root/run/3.1.dat"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: start Lumivex from a desktop session (or give it a script: build/lumivex --help)." >&2
  exit 1
fi
cd "$root/run"
exec "$root/build/lumivex" "$root/shows/star.mot" "$@"
