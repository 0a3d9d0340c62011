#pragma once
// The LaserCube's (and LaserDock's) USB protocol. The converter (vendor 0x1fc9, product
// 0x04d8) takes commands on bulk OUT endpoint 0x01 of interface 0 and answers each with 64
// bytes on bulk IN endpoint 0x81 (the command, a status byte 0 for success, then a value as
// u32, little-endian). Samples go to bulk OUT endpoint 0x03 of interface 1, alternate setting
// 1, into the converter's ring buffer, which it plays at its rate: 8 bytes each (red and green,
// blue and a spare byte, X, Y: u16 little-endian each, X and Y of 12 bits).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/Point.h"
#include "output/net/ColourLevels.h"

namespace lumivex::lasercube {

inline constexpr std::uint16_t kVendor = 0x1fc9, kProduct = 0x04d8;
inline constexpr int kControlInterface = 0, kDataInterface = 1, kDataAltSetting = 1;
inline constexpr std::uint8_t kCommandEndpoint = 0x01, kReplyEndpoint = 0x81,
                              kSampleEndpoint = 0x03;
inline constexpr std::size_t kReplyBytes = 64, kSampleBytes = 8;
// Samples per bulk transfer.
inline constexpr std::size_t kPacketSamples = 64;

enum Command : std::uint8_t {
    kSetOutput = 0x80,    // 1 enables the output, 0 disables it
    kSetRate = 0x82,      // u32 samples per second
    kGetMaxRate = 0x84,   // answers u32
    kGetFree = 0x8A,      // the free samples of the ring buffer: answers u32
    kClearBuffer = 0x8D,  // empties the ring buffer
};

struct Sample {
    std::uint16_t x = 0, y = 0;  // 0..4095
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// The program's point on the converter's 12 bits (X and Y as the Helios takes them,
// helios::coordinate), each colour channel at the high byte of its calibrated level (by default
// the high byte of the point's own, 0 when blanked).
Sample toSample(const model::Point& p, const ColourLevels& levels = ColourLevels{});
void appendSample(std::vector<std::uint8_t>& out, const Sample& s);

std::vector<std::uint8_t> encodeSetOutput(bool on);
std::vector<std::uint8_t> encodeSetRate(std::uint32_t pointsPerSecond);
std::vector<std::uint8_t> encodeQuery(Command c);  // kGetFree, kGetMaxRate
std::vector<std::uint8_t> encodeClearBuffer();

// An answer: nullopt when short or reporting a failure; else its value (0 for commands that
// return none).
std::optional<std::uint32_t> parseReply(const std::uint8_t* data, std::size_t size);

}  // namespace lumivex::lasercube
