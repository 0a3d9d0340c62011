#!/usr/bin/env bash
# Installs every Debian 12 package that Lumivex needs to build, run and test.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xauth
  qt6-multimedia-dev gstreamer1.0-plugins-good gstreamer1.0-plugins-base
  sox libsox-fmt-mp3
  librtmidi-dev jackd1
  libusb-1.0-0-dev umockdev libumockdev-dev
  libltc-dev libjack-dev
  liblo-dev liblo-tools
  ableton-link-dev libasio-dev
)

# The USB laser converters (Helios, LaserCube) may be opened by the user at the machine: the
# udev rule beside this script, installed (or brought up to date) whatever else is present.
install_udev_rule() {
  local rule="$(dirname "$0")/70-lumivex-usb-dacs.rules" target=/etc/udev/rules.d/70-lumivex-usb-dacs.rules
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  if ! cmp -s "$rule" "$target" 2>/dev/null; then
    echo "setup: installing the udev rule for USB laser converters in $target"
    $sudo install -D -m 0644 "$rule" "$target"
    # Without a running udev (a container) the rule takes effect at the next start.
    $sudo udevadm control --reload-rules 2>/dev/null && $sudo udevadm trigger --subsystem-match=usb 2>/dev/null || true
  fi
}
install_udev_rule

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
