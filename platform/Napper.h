#pragma once
// Sleeping through the wait for an output point's time: the output paces each point on the
// performance counter, and sleeps through most of the wait instead of spinning on the counter,
// so that it costs little and leaves the processor to other programs meanwhile.
#include <cstdint>

namespace lumivex {

class Napper {
public:
    virtual ~Napper() = default;
    // Sleeps the calling thread for about ns nanoseconds, never less, and returns how long it
    // really slept. How much later than asked it wakes is the system's: the caller learns it
    // from what this returns.
    virtual std::int64_t nap(std::int64_t ns) = 0;
};

}  // namespace lumivex
