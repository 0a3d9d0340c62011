#pragma once
// The output's colour calibration turned into what a frame converter drives: the level of each
// colour channel for a lit and an unlit channel (ColourLevels), and the colour shift applied to
// a whole frame before it goes out.
//
// The rules, in whole numbers, every division rounded half to even:
//   cap = 65535 · powerLimit / 100                               the power limit
//   on  = minimum · 257 + (65535 − minimum · 257) · gain / 100,   at most cap
//   off = blank · 257,                                            at most cap
// So gain scales the range above the minimum (gain 0 lights a channel at its minimum, gain 100
// at full), a lit channel never falls below its minimum, and nothing, neither the minimum nor
// the blank level, is driven above the power limit: it is the safety limit and wins. The
// defaults (gain 100, minimum 0, blank 0, power limit 100) give 65535 and 0, the output as it
// is without calibration. A converter of 8 bits a channel takes the high byte (level >> 8, which
// gives back minimum and blank exactly).
//
// The shift: with shift s > 0 the colours lead the position, point i of a frame takes the colour
// code of point i + s; with s < 0 they trail. A frame repeats on the converter, so the indices
// wrap around the frame (also when |s| exceeds its length).
#include <string>
#include <vector>

#include "model/Point.h"
#include "output/OutputSettings.h"
#include "output/net/ColourLevels.h"

namespace lumivex {

namespace colourlimits {
inline constexpr int kMaxGain = 100, kMaxLevel = 255, kMaxPowerLimit = 100;
}

// The calibration with every field held in its range (gain and power limit 0..100, minimum and
// blank 0..255, shift −10..10). When `changed` is given, it receives the name of every field
// that was out of range ("red gain", "green minimum", "blue blank", "shift", "power limit").
ColourCalibration clamped(const ColourCalibration& c, std::vector<std::string>* changed = nullptr);

// The channel levels of a calibration (held in range first), by the rules above.
ColourLevels levelsOf(const ColourCalibration& c);

// Moves the colours of a frame by shift points around the frame (the positions stay): each
// point's channels, blank and grid flags, which is the show's colour code of a grid point. An
// empty frame or a shift of 0 leaves it as it is.
void shiftColours(std::vector<model::Point>& frame, int shift);

// The index of the point whose colour point i of an n-point frame takes (n > 0).
constexpr std::size_t shiftedIndex(std::size_t i, std::size_t n, int shift) {
    const long long m = static_cast<long long>(n);
    const long long k = ((static_cast<long long>(i) + shift) % m + m) % m;
    return static_cast<std::size_t>(k);
}

}  // namespace lumivex
