#!/usr/bin/env bash
# sACN multicast on a private network: a network namespace of the test's own with only its
# loopback interface (up, with a route for the multicast groups), so that the groups the test
# sends to never reach the machine's network. Usage: sacn_multicast.sh LUMIVEX_TESTS
set -u -o pipefail  # no pipeline may hide a failing check
tests="$1"
if ! unshare -n true 2> /dev/null; then
    echo "SKIPPED: network namespaces are not allowed here (unshare -n failed)"
    exit 0
fi
out=$(unshare -n sh -c '
    ip link set lo up && ip link set lo multicast on && ip route add 239.0.0.0/8 dev lo ||
        { echo "cannot set up the private network"; exit 1; }
    LUMIVEX_PRIVATE_NETNS=1 "$0" --gtest_filter="RemoteMulticast.*"' "$tests" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || exit 1
# The test must have run in the namespace, not skipped.
grep -q '^\[  PASSED  \] 1 test' <<< "$out" && ! grep -q '^\[  SKIPPED' <<< "$out" ||
    { echo "FAILED: the multicast test did not run"; exit 1; }
