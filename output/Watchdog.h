#pragma once
// The output watchdog: when the output loop has delivered no point for a set time while the
// beam may be lit (a handler that blocks, a stalled machine), something outside the loop must
// park the beam. The loop counts its points (delivered(), lock-free); a checker outside it
// calls check() every few milliseconds with its own time: on a real run a thread of its own,
// in a simulation an alarm of the virtual clock. When the time runs out check() returns true
// once, and the caller parks the beam. The loop, when it goes on, calls resume() before its next
// point: that point is written dark, so the beam does not jump lit from the park.
#include <atomic>
#include <cstdint>

namespace lumivex {

class Watchdog {
public:
    static constexpr std::int64_t kDefaultLimitMs = 100;
    // How often the checker should look: a tenth of the default limit.
    static constexpr std::int64_t kCheckPeriodMs = 10;

    // The output loop: one point went out; lit says whether it may have lit the beam.
    void delivered(bool lit) {
        points_.fetch_add(1, std::memory_order_relaxed);
        lit_.store(lit, std::memory_order_relaxed);
    }
    // The beam was parked by the program itself: nothing is lit, nothing to watch.
    void parked() { lit_.store(false, std::memory_order_relaxed); }
    // The output loop, before its next point: whether the watchdog parked the beam meanwhile
    // (then the point must be written dark). Clears the state.
    bool resume() {
        return tripped_.load(std::memory_order_acquire) &&
               tripped_.exchange(false, std::memory_order_acq_rel);
    }

    // The checker: true once when the limit has run out with the beam possibly lit.
    bool check(std::int64_t nowMs);

    // A limit of 0 turns the watchdog off.
    void setLimitMs(std::int64_t ms) { limitMs_.store(ms, std::memory_order_relaxed); }
    std::int64_t limitMs() const { return limitMs_.load(std::memory_order_relaxed); }
    bool tripped() const { return tripped_.load(std::memory_order_acquire); }
    long acted() const { return acted_.load(std::memory_order_relaxed); }
    // The checker's time (its nowMs) of the last park, or -1 before the first.
    std::int64_t lastActedMs() const { return lastActedMs_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> points_{0};
    std::atomic<bool> lit_{false};
    std::atomic<bool> tripped_{false};
    std::atomic<std::int64_t> limitMs_{kDefaultLimitMs};
    std::atomic<long> acted_{0};
    std::atomic<std::int64_t> lastActedMs_{-1};
    // The checker's own view (only check() touches these).
    std::uint64_t seenPoints_ = 0;
    std::int64_t seenAtMs_ = -1;
};

}  // namespace lumivex
