#include "output/Watchdog.h"

namespace lumivex {

bool Watchdog::check(std::int64_t nowMs) {
    const std::uint64_t points = points_.load(std::memory_order_relaxed);
    if (points != seenPoints_ || seenAtMs_ < 0) {
        seenPoints_ = points;
        seenAtMs_ = nowMs;
        return false;
    }
    const std::int64_t limit = limitMs();
    if (limit <= 0 || tripped() || !lit_.load(std::memory_order_relaxed)) {
        // Nothing lit (or already parked): the stall is harmless; watch from now on.
        seenAtMs_ = nowMs;
        return false;
    }
    if (nowMs - seenAtMs_ < limit) return false;
    tripped_.store(true, std::memory_order_release);
    lit_.store(false, std::memory_order_relaxed);
    lastActedMs_.store(nowMs, std::memory_order_relaxed);
    acted_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace lumivex
