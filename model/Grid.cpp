#include "model/Grid.h"

namespace lumivex::model {

std::uint8_t gridOfX(std::int16_t x) {
    // (x + 32768) / 257 to the nearest whole number: 0..255 for every deflection.
    return static_cast<std::uint8_t>((static_cast<int>(x) + 32768 + 128) / 257);
}

std::uint8_t gridOfY(std::int16_t y) { return static_cast<std::uint8_t>(255 - gridOfX(y)); }

GridPoint toGrid(const Point& p) {
    constexpr std::uint16_t kHalf = 32768;
    std::uint8_t colour = p.gridFlags & gridcolour::kFlags;
    if (p.blank) colour |= gridcolour::kBlank;
    if (p.r >= kHalf) colour |= gridcolour::kRed;
    if (p.g >= kHalf) colour |= gridcolour::kGreen;
    if (p.b >= kHalf) colour |= gridcolour::kBlue;
    return GridPoint{gridOfX(p.x), gridOfY(p.y), colour};
}

}  // namespace lumivex::model
