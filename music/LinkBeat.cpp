#include "music/LinkBeat.h"

#include <cmath>

#include "platform/Numbers.h"

namespace lumivex {

std::optional<int> msToNextBeat(double beat, double bpm, bool toBar, double quantum) {
    if (!std::isfinite(beat) || !std::isfinite(bpm) || bpm <= 0 || !(quantum > 0) ||
        std::fabs(beat) > 1e12)
        return std::nullopt;
    constexpr double kTooClose = 0.25;  // of a beat
    const double step = toBar ? quantum : 1.0;
    double next = (std::floor(beat / step) + 1.0) * step;
    if (next - beat < kTooClose) next += step;
    const double ms = roundHalfEven((next - beat) * 60000.0 / bpm);
    if (ms > 3600000.0) return std::nullopt;  // a tempo far below any show's
    return ms < 1 ? 1 : static_cast<int>(ms);
}

}  // namespace lumivex
