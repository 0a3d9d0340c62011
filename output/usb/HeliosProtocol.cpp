#include "output/usb/HeliosProtocol.h"

#include <algorithm>

namespace lumivex::helios {

Point toPoint(const model::Point& p, const ColourLevels& levels) {
    Point out;
    out.x = coordinate(p.x);
    out.y = coordinate(p.y);
    out.r = channelLevel8(levels, p, 0);
    out.g = channelLevel8(levels, p, 1);
    out.b = channelLevel8(levels, p, 2);
    out.i = std::max({out.r, out.g, out.b});
    return out;
}

std::uint16_t clampRate(std::uint32_t pps) {
    return static_cast<std::uint16_t>(std::clamp(pps, kMinRate, kMaxRate));
}

std::vector<std::uint8_t> encodeFrame(const std::vector<Point>& points, std::uint32_t rate,
                                      std::uint8_t flags) {
    const std::size_t n = std::min(points.size(), kMaxPoints);
    const std::uint16_t pps = clampRate(rate);
    std::vector<std::uint8_t> out;
    out.reserve(n * kPointBytes + kTrailerBytes);
    for (std::size_t k = 0; k < n; ++k) {
        const Point& p = points[k];
        const std::uint16_t x = std::min<std::uint16_t>(p.x, 4095);
        const std::uint16_t y = std::min<std::uint16_t>(p.y, 4095);
        out.push_back(static_cast<std::uint8_t>(x >> 4));
        out.push_back(static_cast<std::uint8_t>(((x & 0x0F) << 4) | (y >> 8)));
        out.push_back(static_cast<std::uint8_t>(y & 0xFF));
        out.push_back(p.r);
        out.push_back(p.g);
        out.push_back(p.b);
        out.push_back(p.i);
    }
    out.push_back(static_cast<std::uint8_t>(pps & 0xFF));
    out.push_back(static_cast<std::uint8_t>(pps >> 8));
    out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(flags);
    return out;
}

std::vector<std::vector<Point>> splitPass(const std::vector<model::Point>& pass,
                                          const ColourLevels& levels) {
    std::vector<std::vector<Point>> parts;
    if (pass.empty()) return parts;
    const std::size_t count = (pass.size() + kMaxPoints - 1) / kMaxPoints;
    std::size_t from = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // The first parts take one more point where the pass does not divide evenly.
        const std::size_t size = pass.size() / count + (k < pass.size() % count ? 1 : 0);
        std::vector<Point> part;
        part.reserve(size);
        for (std::size_t j = from; j < from + size; ++j) part.push_back(toPoint(pass[j], levels));
        parts.push_back(std::move(part));
        from += size;
    }
    return parts;
}

std::vector<std::uint8_t> encodeCommand(Command c, std::uint8_t value) {
    return {static_cast<std::uint8_t>(c), value};
}

std::optional<bool> parseStatus(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 2 || data[0] != 0x83) return std::nullopt;
    return data[1] == 1;
}

std::optional<std::uint32_t> parseFirmware(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 5 || data[0] != 0x84) return std::nullopt;
    return static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
           static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24;
}

std::optional<std::string> parseName(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 2 || data[0] != 0x85) return std::nullopt;
    std::string name;
    for (std::size_t k = 1; k < size && name.size() < 31 && data[k] != 0; ++k) {
        const char c = static_cast<char>(data[k]);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        name += c;
    }
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace lumivex::helios
