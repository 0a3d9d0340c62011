/*
 * Reads the kernel's monotonic clock in nanoseconds and derives the coarser units by whole
 * division, so 1,999,999 ns is 1 ms.
 */
#include "platform/linux/MonotonicClock.h"

#include <time.h>

namespace lumivex {

int64_t MonotonicClock::nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t MonotonicClock::readCounter() { return nowNs() / 100; }

int64_t MonotonicClock::nowMs() { return nowNs() / 1000000; }

void MonotonicClock::sleepMs(int ms) {
    if (ms <= 0) return;
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // A signal ends nanosleep early with the remaining time in ts, so the next round sleeps only
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace lumivex
