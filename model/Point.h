#pragma once
// One point of a frame at the resolution of the converters: signed 16-bit deflection as ILDA and
// the Ether Dream take it (−32768 the left or bottom edge, 32767 the right or top edge: Y grows
// upwards), and 16 bits a colour channel. A blanked point keeps the colour it would have lit
// with; every converter writes it dark. A converter with fewer bits takes the high bits of each
// value (see each device's conversion).
//
// gridFlags carries what the show's colour code holds beyond the blank bit and the three
// channels (its bits 16, 32, 64 and 128), for a point made from the show's grid (Grid.h): no
// colour channel holds them, yet they are part of the grid point's bytes (the virtual converter
// reports the whole code; the EasyLase's records send bit 16), so that a grid point comes back
// from a Point exactly. A point of full resolution leaves them 0.
#include <cstdint>

namespace lumivex::model {

struct Point {
    std::int16_t x = 0, y = 0;
    std::uint16_t r = 0, g = 0, b = 0;
    bool blank = false;
    std::uint8_t gridFlags = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Whether the point lights the beam: not blanked and some channel above zero.
constexpr bool isLit(const Point& p) { return !p.blank && (p.r | p.g | p.b) != 0; }

}  // namespace lumivex::model
