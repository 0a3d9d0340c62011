#!/usr/bin/env bash
# Takes the screenshots in docs/: the main window with its docked laser display, filling a screen
# of 1024 x 600, 1366 x 768, 1920 x 1080 and 3840 x 2160 under Xvfb, while a demo show plays.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${LUMIVEX:-$root/build/lumivex}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 1024x600 1366x768 1920x1080 3840x2160; do
  cat > "$work/shot.txt" <<SCRIPT
folder $root/shows
select FileListBox1 2
click FileListBox1
click Button1
wait 3500
screenshot $root/docs/screenshot-$size.png
click Button2
quit
SCRIPT
  (cd "$work" && xvfb-run -a -s "-screen 0 ${size}x24" "$bin" --script "$work/shot.txt")
  echo "docs/screenshot-$size.png"
done
