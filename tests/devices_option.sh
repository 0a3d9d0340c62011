#!/usr/bin/env bash
# --device names the parallel port's back ends and every kind of the registry with hardware, in
# the program's own words: what the option needs, and why a name is refused (the first line on
# standard error; the usage follows it).
#   tests/devices_option.sh build/lumivex
set -u -o pipefail
bin=$1
status=0
check() {  # EXPECTED ARGS...
  local expected=$1
  shift
  local got
  got=$("$bin" "$@" 2>&1 > /dev/null | head -n 1)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: lumivex $*"
    echo "  said:     $got"
    echo "  expected: $expected"
    status=1
  fi
}
check "lumivex: --device is virtual, ppdev, direct, etherdream:HOST[:PORT], idn:HOST[:PORT], helios[:NAME] or lasercube[:SERIAL], not laserbox" \
  --device laserbox
check "lumivex: --device needs virtual, ppdev, direct, etherdream:HOST, idn:HOST, helios or lasercube" \
  --device
# The virtual frame converter is an output's only: here "virtual" is the parallel port's.
check "lumivex: --device is virtual, ppdev, direct, etherdream:HOST[:PORT], idn:HOST[:PORT], helios[:NAME] or lasercube[:SERIAL], not virtual:left" \
  --device virtual:left
check "lumivex: --device the port in 'etherdream:h:0' is not a number from 1 to 65535" \
  --device etherdream:h:0
[ "$status" = 0 ] && echo "devices_option: every message as expected"
exit "$status"
