#include "output/ShowClock.h"

namespace lumivex {

std::int64_t ShowClock::lengthUs(std::size_t points, std::uint32_t pointsPerSecond) {
    if (pointsPerSecond == 0) return 0;
    const std::int64_t n = static_cast<std::int64_t>(points);
    return (n * 1000000 + pointsPerSecond / 2) / pointsPerSecond;
}

void ShowClock::beginPass() {
    // The first output to begin a pass opens it; the others join it until it is stamped.
    if (stamped_) {
        stamped_ = false;
        current_ = -1;
    }
}

std::int64_t ShowClock::stamp(std::int64_t nowUs, std::int64_t lengthUs) {
    if (stamped_) return current_;
    current_ = next_ >= 0 && nowUs - next_ <= kCatchUpUs ? next_ : nowUs;
    next_ = current_ + lengthUs;
    stamped_ = true;
    return current_;
}

void ShowClock::restart() {
    next_ = -1;
    current_ = -1;
    stamped_ = false;
}

}  // namespace lumivex
