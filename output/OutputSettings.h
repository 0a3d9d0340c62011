#pragma once
// What the operator sets for one output, as the outputs file keeps it: a converter with a name,
// whether it plays, its colour calibration and its own scan guard and watchdog limits. The
// output's projection zone is kept with the other zones (3.1-zones.dat), under the output's
// converter key.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumivex {

// The colour balance of one projector, applied to the colour channels a frame converter
// receives (the parallel port's byte protocol has no colour levels and keeps its bytes).
struct ColourCalibration {
    // One diode: its gain in percent of full (0..100), the level at which it starts to light
    // (a lit colour never goes out below it) and the level it rests at while dark, both 0..255.
    struct Channel {
        int gain = 100;
        int minimum = 0;
        int blank = 0;
        bool operator==(const Channel&) const = default;
    };
    static constexpr int kMaxShift = 10;
    // The ranges: gain and power limit in percent, the minimum and blank levels.
    static constexpr int kMaxGain = 100;
    static constexpr int kMaxPowerLimit = 100;
    static constexpr int kMaxLevel = 255;
    std::array<Channel, 3> channels{};  // red, green, blue
    // The colours lead (positive) or trail (negative) the position by this many points.
    int shift = 0;
    // The output's power limit in percent of full: no channel is driven above it.
    int powerLimit = 100;

    bool operator==(const ColourCalibration&) const = default;
};

struct OutputSettings {
    std::string name;
    // The converter, as --device names it: etherdream:HOST[:PORT], idn:HOST[:PORT],
    // helios[:NAME], lasercube[:SERIAL], usb (the USB EasyLase), virtual.
    std::string device;
    std::string mac;   // an Ether Dream's identity (followed when its address changes)
    std::string unit;  // an IDN unit's identity
    bool enabled = true;
    ColourCalibration colour;
    // The output's own scan guard (µs of lit time in one cell, 0 off) and watchdog (ms, 0 off).
    std::int64_t scanGuardUs = 25000;
    std::int64_t watchdogMs = 100;
    static constexpr std::int64_t kMaxScanGuardUs = 1'000'000;
    static constexpr std::int64_t kMaxWatchdogMs = 10'000;
    // Lines of its block this program does not know, kept as they were (key, value).
    std::vector<std::pair<std::string, std::string>> unknown;

    bool operator==(const OutputSettings&) const = default;
};

}  // namespace lumivex
