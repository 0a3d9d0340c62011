#include "output/ColourCalibration.h"

#include <algorithm>
#include <cstdint>

namespace lumivex {

namespace {

// num / den for num >= 0 and den > 0, rounded half to even.
std::int64_t divideHalfEven(std::int64_t num, std::int64_t den) {
    const std::int64_t q = num / den, r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) return q + 1;
    return q;
}

int hold(int v, int lo, int hi, const char* name, std::vector<std::string>* changed) {
    const int held = std::clamp(v, lo, hi);
    if (held != v && changed) changed->push_back(name);
    return held;
}

}  // namespace

ColourCalibration clamped(const ColourCalibration& c, std::vector<std::string>* changed) {
    static const char* const kGain[3] = {"red gain", "green gain", "blue gain"};
    static const char* const kMinimum[3] = {"red minimum", "green minimum", "blue minimum"};
    static const char* const kBlank[3] = {"red blank", "green blank", "blue blank"};
    ColourCalibration out = c;
    for (int k = 0; k < 3; ++k) {
        ColourCalibration::Channel& ch = out.channels[static_cast<std::size_t>(k)];
        ch.gain = hold(ch.gain, 0, colourlimits::kMaxGain, kGain[k], changed);
        ch.minimum = hold(ch.minimum, 0, colourlimits::kMaxLevel, kMinimum[k], changed);
        ch.blank = hold(ch.blank, 0, colourlimits::kMaxLevel, kBlank[k], changed);
    }
    out.shift = hold(out.shift, -ColourCalibration::kMaxShift, ColourCalibration::kMaxShift,
                     "shift", changed);
    out.powerLimit = hold(out.powerLimit, 0, colourlimits::kMaxPowerLimit, "power limit", changed);
    return out;
}

ColourLevels levelsOf(const ColourCalibration& calibration) {
    constexpr std::int64_t kFull = 65535, kStep = 257;  // 255 · 257 = 65535
    const ColourCalibration c = clamped(calibration);
    const std::int64_t cap = divideHalfEven(kFull * c.powerLimit, 100);
    ColourLevels levels;
    for (std::size_t k = 0; k < 3; ++k) {
        const ColourCalibration::Channel& ch = c.channels[k];
        const std::int64_t floor = ch.minimum * kStep;
        const std::int64_t on = floor + divideHalfEven((kFull - floor) * ch.gain, 100);
        levels.on[k] = static_cast<std::uint16_t>(std::min(on, cap));
        levels.off[k] = static_cast<std::uint16_t>(std::min(ch.blank * kStep, cap));
    }
    return levels;
}

void shiftColours(std::vector<model::Point>& frame, int shift) {
    const std::size_t n = frame.size();
    if (n == 0 || shift % static_cast<long long>(n) == 0) return;
    const std::vector<model::Point> colours = frame;
    for (std::size_t i = 0; i < n; ++i) {
        const model::Point& c = colours[shiftedIndex(i, n, shift)];
        model::Point& p = frame[i];
        p.r = c.r, p.g = c.g, p.b = c.b;
        p.blank = c.blank;
        p.gridFlags = c.gridFlags;
    }
}

}  // namespace lumivex
