#include "output/usb/LaserCubeProtocol.h"

#include "output/usb/HeliosProtocol.h"

namespace lumivex::lasercube {

Sample toSample(const model::Point& p, const ColourLevels& levels) {
    Sample s;
    s.x = helios::coordinate(p.x);
    s.y = helios::coordinate(p.y);
    s.r = channelLevel8(levels, p, 0);
    s.g = channelLevel8(levels, p, 1);
    s.b = channelLevel8(levels, p, 2);
    return s;
}

namespace {
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
}  // namespace

void appendSample(std::vector<std::uint8_t>& out, const Sample& s) {
    out.push_back(s.r);
    out.push_back(s.g);
    out.push_back(s.b);
    out.push_back(0);
    put16(out, s.x > 4095 ? 4095 : s.x);
    put16(out, s.y > 4095 ? 4095 : s.y);
}

std::vector<std::uint8_t> encodeSetOutput(bool on) {
    return {kSetOutput, static_cast<std::uint8_t>(on ? 1 : 0)};
}

std::vector<std::uint8_t> encodeSetRate(std::uint32_t pps) {
    return {kSetRate, static_cast<std::uint8_t>(pps & 0xFF), static_cast<std::uint8_t>(pps >> 8),
            static_cast<std::uint8_t>(pps >> 16), static_cast<std::uint8_t>(pps >> 24)};
}

std::vector<std::uint8_t> encodeQuery(Command c) { return {static_cast<std::uint8_t>(c)}; }

std::vector<std::uint8_t> encodeClearBuffer() { return {kClearBuffer, 0}; }

std::optional<std::uint32_t> parseReply(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 6 || data[1] != 0) return std::nullopt;
    return static_cast<std::uint32_t>(data[2]) | static_cast<std::uint32_t>(data[3]) << 8 |
           static_cast<std::uint32_t>(data[4]) << 16 | static_cast<std::uint32_t>(data[5]) << 24;
}

}  // namespace lumivex::lasercube
