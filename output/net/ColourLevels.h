#pragma once
// The levels a frame converter drives its red, green and blue channels at, after the output's
// colour calibration: `on` where the point's colour code lights the channel, `off` where it does
// not (an unlit channel of a lit point, and every channel of a blank or dark point). 16 bits
// each; a converter with fewer bits takes the high byte. The default is the uncalibrated output:
// full or nothing.
#include <array>
#include <cstdint>

#include "output/net/NetPoint.h"

namespace lumivex {

struct ColourLevels {
    std::array<std::uint16_t, 3> on{65535, 65535, 65535};  // red, green, blue
    std::array<std::uint16_t, 3> off{0, 0, 0};
    friend bool operator==(const ColourLevels&, const ColourLevels&) = default;
};

// The 16-bit level of one channel (0 red, 1 green, 2 blue) of a point of this colour code.
constexpr std::uint16_t channelLevel(const ColourLevels& levels, std::uint8_t colour, int channel) {
    constexpr std::uint8_t bits[3] = {netcolour::kRed, netcolour::kGreen, netcolour::kBlue};
    return channelOn(colour, bits[channel]) ? levels.on[channel] : levels.off[channel];
}

// The same for a converter of 8 bits a channel.
constexpr std::uint8_t channelLevel8(const ColourLevels& levels, std::uint8_t colour, int channel) {
    return static_cast<std::uint8_t>(channelLevel(levels, colour, channel) >> 8);
}

}  // namespace lumivex
