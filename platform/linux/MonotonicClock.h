#pragma once
#include "platform/Platform.h"

namespace lumivex {

// The performance counter on Linux: the monotonic clock in 100 ns ticks (10 MHz). Animation
// spacing is counted in raw ticks, and stored shows were tuned on counters of about this
// frequency; a nanosecond counter would make every rotation and mirror run far faster.
class MonotonicClock : public SystemClock {
public:
    static constexpr int64_t kFrequency = 10'000'000;
    int64_t counterFrequency() override { return kFrequency; }
    int64_t readCounter() override;
    void sleepMs(int ms) override;
    int64_t nowMs() override;
    int64_t nowNs();
};

}  // namespace lumivex
