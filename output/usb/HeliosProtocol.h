#pragma once
// The Helios laser converter's USB protocol: the frame it plays and the commands it answers.
//
// The converter (vendor 0x1209, product 0xE500) takes frames on bulk OUT endpoint 0x02 of
// interface 0, alternate setting 1, and two-byte commands on interrupt OUT endpoint 0x06; the
// answers come from interrupt IN endpoint 0x83. A frame is 7 bytes per point (X and Y of 12
// bits packed into 3 bytes, then red, green, blue and intensity) followed by the point rate
// (u16, little-endian), the point count (u16, little-endian) and a flags byte. It is
// double-buffered: while one frame plays it holds one more, and says so in its status; with no
// new frame it plays the last one again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Point.h"
#include "output/net/ColourLevels.h"

namespace lumivex::helios {

inline constexpr std::uint16_t kVendor = 0x1209, kProduct = 0xE500;
inline constexpr int kInterface = 0, kAltSetting = 1;
inline constexpr std::uint8_t kFrameEndpoint = 0x02, kCommandEndpoint = 0x06, kReplyEndpoint = 0x83;
inline constexpr std::size_t kMaxPoints = 4096;
inline constexpr std::uint32_t kMinRate = 7, kMaxRate = 65535;
inline constexpr std::size_t kPointBytes = 7, kTrailerBytes = 5;

// The flags byte: start the frame at once (not after the one playing); single mode (play the
// frame once and then go dark, instead of repeating it).
inline constexpr std::uint8_t kStartAtOnce = 0x01, kSingleMode = 0x02;

enum Command : std::uint8_t {
    kStop = 0x01,      // stop and blank
    kShutter = 0x02,   // second byte 1 open, 0 closed
    kStatus = 0x03,    // answer 0x83, then 1 ready for a frame, 0 busy
    kFirmware = 0x04,  // answer 0x84, then the version (u32, little-endian)
    kName = 0x05,      // answer 0x85, then the name as text
};

struct Point {
    std::uint16_t x = 0, y = 0;  // 0..4095
    std::uint8_t r = 0, g = 0, b = 0, i = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A deflection on the converter's 12 bits: the high 12 bits of it as an unsigned value
// (−32768 -> 0, 0 -> 2048, 32767 -> 4095). The grid's positions 257·v − 32768 come out at
// 16·v + v/16 (0 -> 0, 128 -> 2056, 255 -> 4095), the 0..255 grid spread over the 12 bits.
// Taking the high bits is the rule of every narrower channel here (the colours' high byte);
// rounding to the nearest would move the grid's positions v with v mod 16 >= 8 by one step.
constexpr std::uint16_t coordinate(std::int16_t v) {
    return static_cast<std::uint16_t>((static_cast<int>(v) + 32768) >> 4);
}

// The program's point as the converter takes it: X and Y on 12 bits, each colour channel at the
// high byte of its calibrated level (by default the high byte of the point's own, 0 when
// blanked), intensity at the greatest of the three.
Point toPoint(const model::Point& p, const ColourLevels& levels = ColourLevels{});

// The rate the converter accepts nearest to the one asked for.
std::uint16_t clampRate(std::uint32_t pointsPerSecond);

// One frame on the wire (at most kMaxPoints points).
std::vector<std::uint8_t> encodeFrame(const std::vector<Point>& points, std::uint32_t rate,
                                      std::uint8_t flags);

// A pass as the frames the converter plays in turn: in parts of at most kMaxPoints points, of
// sizes as equal as they can be (a 5,000-point pass plays as two of 2,500).
std::vector<std::vector<Point>> splitPass(const std::vector<model::Point>& pass,
                                          const ColourLevels& levels = ColourLevels{});

// A two-byte command.
std::vector<std::uint8_t> encodeCommand(Command c, std::uint8_t value = 0);

// Answers. Anything not of the expected kind and length is nullopt.
std::optional<bool> parseStatus(const std::uint8_t* data, std::size_t size);
std::optional<std::uint32_t> parseFirmware(const std::uint8_t* data, std::size_t size);
// The name: printable characters up to the first NUL, at most 31.
std::optional<std::string> parseName(const std::uint8_t* data, std::size_t size);

}  // namespace lumivex::helios
