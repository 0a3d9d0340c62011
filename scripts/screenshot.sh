#!/usr/bin/env bash
# Takes docs/screenshot.png: the main window under Xvfb with the demo shows, after a short run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/shot.txt" <<SCRIPT
folder $root/shows
select FileListBox1 0
click FileListBox1
click Button1
wait 1500
click Button2
wait 200
screenshot $root/docs/screenshot.png
quit
SCRIPT
cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/lumivex" --script "$work/shot.txt"
