#include "platform/BmpReader.h"

#include <cstdint>

namespace lumivex {

namespace {
uint32_t u16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t u32(const std::string& b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }
}  // namespace

std::optional<Bitmap> decodeBmp(const std::string& b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
    const uint32_t dataAt = u32(b, 10), dib = u32(b, 14);
    if (dib < 40 || 14 + static_cast<size_t>(dib) > b.size()) return std::nullopt;
    const int32_t width = static_cast<int32_t>(u32(b, 18));
    const int32_t rawHeight = static_cast<int32_t>(u32(b, 22));
    const uint32_t planes = u16(b, 26), bpp = u16(b, 28), compression = u32(b, 30);
    uint32_t colours = u32(b, 46);
    if (planes != 1 || width <= 0 || rawHeight == 0 || width > 16384 || rawHeight > 16384 ||
        rawHeight < -16384)
        return std::nullopt;
    if (!(compression == 0 || (compression == 3 && bpp == 32))) return std::nullopt;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;
    const bool bottomUp = rawHeight > 0;
    const int32_t height = bottomUp ? rawHeight : -rawHeight;
    std::vector<Rgb> palette;
    if (bpp <= 8) {
        if (colours == 0 || colours > (1u << bpp)) colours = 1u << bpp;
        const size_t at = 14 + dib;
        if (at + colours * 4 > b.size()) return std::nullopt;
        for (uint32_t i = 0; i < colours; ++i)
            palette.push_back({static_cast<uint8_t>(b[at + i * 4 + 2]),
                               static_cast<uint8_t>(b[at + i * 4 + 1]),
                               static_cast<uint8_t>(b[at + i * 4])});
    }
    const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    if (dataAt > b.size() || stride * static_cast<size_t>(height) > b.size() - dataAt)
        return std::nullopt;
    Bitmap bm;
    bm.width = width;
    bm.height = height;
    bm.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = dataAt + stride * static_cast<size_t>(bottomUp ? height - 1 - y : y);
        for (int32_t x = 0; x < width; ++x) {
            Rgb c;
            if (bpp >= 24) {
                const size_t at = row + static_cast<size_t>(x) * (bpp / 8);
                c = {static_cast<uint8_t>(b[at + 2]), static_cast<uint8_t>(b[at + 1]),
                     static_cast<uint8_t>(b[at])};
            } else {
                const size_t bit = static_cast<size_t>(x) * bpp;
                const uint8_t byte = static_cast<uint8_t>(b[row + bit / 8]);
                const uint32_t index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index >= palette.size()) return std::nullopt;
                c = palette[index];
            }
            bm.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)] = c;
        }
    }
    return bm;
}

}  // namespace lumivex
