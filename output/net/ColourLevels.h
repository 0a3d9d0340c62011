#pragma once
// The levels a frame converter drives its red, green and blue channels at, after the output's
// colour calibration: `on` where a channel is full, `off` where it is dark (also every channel of
// a blanked point), and in between in proportion to the point's 16-bit channel value, rounded
// half to even. A point of the show's grid has its channels full or dark, so it gets `on` and
// `off` exactly. 16 bits each; a converter with fewer bits takes the high byte. The default is the
// uncalibrated output: the point's own channel values.
#include <array>
#include <cstddef>
#include <cstdint>

#include "model/Point.h"

namespace lumivex {

struct ColourLevels {
    std::array<std::uint16_t, 3> on{65535, 65535, 65535};  // red, green, blue
    std::array<std::uint16_t, 3> off{0, 0, 0};
    friend bool operator==(const ColourLevels&, const ColourLevels&) = default;
};

// off + (on − off) · value / 65535, rounded half to even.
constexpr std::uint16_t scaledLevel(std::uint16_t off, std::uint16_t on, std::uint16_t value) {
    constexpr std::int64_t kFull = 65535;
    if (value == kFull) return on;
    const std::int64_t num = (static_cast<std::int64_t>(on) - off) * value;
    const std::int64_t a = num < 0 ? -num : num;
    std::int64_t q = a / kFull;
    const std::int64_t r = a % kFull;
    if (2 * r > kFull || (2 * r == kFull && (q & 1) != 0)) ++q;
    return static_cast<std::uint16_t>(off + (num < 0 ? -q : q));
}

// The 16-bit level of one channel (0 red, 1 green, 2 blue) of a point.
constexpr std::uint16_t channelLevel(const ColourLevels& levels, const model::Point& p,
                                     int channel) {
    const std::uint16_t value = channel == 0 ? p.r : channel == 1 ? p.g : p.b;
    const auto k = static_cast<std::size_t>(channel);
    return p.blank ? levels.off[k] : scaledLevel(levels.off[k], levels.on[k], value);
}

// The same for a converter of 8 bits a channel.
constexpr std::uint8_t channelLevel8(const ColourLevels& levels, const model::Point& p,
                                     int channel) {
    return static_cast<std::uint8_t>(channelLevel(levels, p, channel) >> 8);
}

}  // namespace lumivex
