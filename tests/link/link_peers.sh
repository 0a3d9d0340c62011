#!/usr/bin/env bash
# Runs the two-peer Link test inside a private network namespace, with only the loopback up
# and multicast routed to it, so that Link's discovery never reaches the machine's network.
# Usage: link_peers.sh LUMIVEX_TESTS LINK_PEER
set -u
tests=${1:?usage: link_peers.sh LUMIVEX_TESTS LINK_PEER}
peer=${2:?usage: link_peers.sh LUMIVEX_TESTS LINK_PEER}
if ! unshare -n true 2>/dev/null; then
    echo "SKIPPED: network namespaces are not allowed here (unshare -n failed)"
    exit 0
fi
exec unshare -n -- bash -c '
    set -e
    ip link set lo up
    ip route add 224.0.0.0/4 dev lo
    LUMIVEX_LINK_NETNS=1 LUMIVEX_LINK_PEER="$2" exec "$1" --gtest_filter=AbletonLinkPeers.*
' link_peers "$tests" "$peer"
