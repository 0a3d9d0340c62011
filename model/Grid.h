#pragma once
// The show's grid on the full-resolution point, and back. A grid point is what the show and its
// effects make: X and Y 0..255 (Y grows downwards on the screen) and the show file's colour code
// (1 blank, 2 red, 4 green, 8 blue; the bits 16, 32, 64 and 128 are kept as they are).
//
// Grid to Point: X 0..255 spreads over the whole deflection, 257·x − 32768 (0 → −32768,
// 128 → 128, 255 → 32767); Y the same of 255 − y, since the screen's top row is the converter's
// top; each channel whose bit the code sets is full (65535), the others 0; the blank bit is the
// point's blank, the high bits its gridFlags. Point to grid: the nearest grid position (257 is
// odd, so there is never a tie), a channel's bit where its level is at least half (32768), the
// blank bit and the flags as they are. A grid point comes back exactly, every one of them.
//
// What each converter makes of a Point is its own conversion (its protocol's file): the Ether
// Dream and IDN take the deflection as it is, the 12-bit USB converters its high 12 bits (the
// grid's 16·x + x/16, as before); the 16-bit colour levels of the calibration go out whole or as
// their high byte; the virtual converter tells its frames back on the grid. The EasyLase (x·16 on
// its records, the blank bit not sent) and the parallel port take the grid point itself.
#include <cstdint>

#include "model/Point.h"

namespace lumivex::model {

struct GridPoint {
    std::uint8_t x = 0, y = 0;
    std::uint8_t colour = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

namespace gridcolour {
inline constexpr std::uint8_t kBlank = 1, kRed = 2, kGreen = 4, kBlue = 8;
inline constexpr std::uint8_t kFlags = 0xF0;  // the bits no channel carries
}  // namespace gridcolour

// 0 → −32768, 128 → 128, 255 → 32767.
constexpr std::int16_t gridX(std::uint8_t x) { return static_cast<std::int16_t>(257 * x - 32768); }

// The screen's top row (0) is the converter's top (32767).
constexpr std::int16_t gridY(std::uint8_t y) {
    return static_cast<std::int16_t>(257 * (255 - y) - 32768);
}

// A grid point lights the beam when it is not blanked and names at least one colour.
constexpr bool isLit(std::uint8_t colour) {
    return (colour & gridcolour::kBlank) == 0 &&
           (colour & (gridcolour::kRed | gridcolour::kGreen | gridcolour::kBlue)) != 0;
}

// Whether the channel of one colour bit is on: off on a blank or dark point.
constexpr bool channelOn(std::uint8_t colour, std::uint8_t bit) {
    return isLit(colour) && (colour & bit) != 0;
}

constexpr Point fromGrid(GridPoint g) {
    constexpr std::uint16_t kFull = 65535;
    Point p;
    p.x = gridX(g.x);
    p.y = gridY(g.y);
    p.r = (g.colour & gridcolour::kRed) ? kFull : 0;
    p.g = (g.colour & gridcolour::kGreen) ? kFull : 0;
    p.b = (g.colour & gridcolour::kBlue) ? kFull : 0;
    p.blank = (g.colour & gridcolour::kBlank) != 0;
    p.gridFlags = static_cast<std::uint8_t>(g.colour & gridcolour::kFlags);
    return p;
}

// The nearest grid position of a deflection.
std::uint8_t gridOfX(std::int16_t x);
std::uint8_t gridOfY(std::int16_t y);

GridPoint toGrid(const Point& p);

}  // namespace lumivex::model
