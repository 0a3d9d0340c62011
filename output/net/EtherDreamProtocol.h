#pragma once
// The Ether Dream converter's wire format: commands of one letter over TCP port 7765, every one
// answered by a 22-byte response (response byte, the command's own byte echoed, 20 bytes of
// status), 18-byte points, and the 36-byte announcement the converter sends every second to UDP
// port 7654. Every field is little-endian and packed. Decoding never trusts its input: a short
// or malformed buffer gives an error in words, not a crash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Point.h"
#include "output/net/ColourLevels.h"

namespace lumivex::etherdream {

inline constexpr std::uint16_t kTcpPort = 7765;
inline constexpr std::uint16_t kBroadcastPort = 7654;
inline constexpr std::size_t kStatusSize = 20;
inline constexpr std::size_t kResponseSize = 22;
inline constexpr std::size_t kPointSize = 18;
inline constexpr std::size_t kBroadcastSize = 36;
inline constexpr std::size_t kBeginSize = 7;       // 'b', low water mark u16, point rate u32
inline constexpr std::size_t kQueueRateSize = 5;   // 'q', point rate u32
inline constexpr std::size_t kDataHeaderSize = 3;  // 'd', point count u16
// The points the first converters hold; later ones announce a larger buffer.
inline constexpr int kDefaultCapacity = 1799;
inline constexpr std::uint32_t kDefaultMaxPointRate = 100000;

namespace command {
inline constexpr std::uint8_t kPing = '?', kPrepare = 'p', kBegin = 'b', kQueueRate = 'q',
                              kData = 'd', kStop = 's', kEmergencyStop = 0xFF,
                              kEmergencyStopAlt = 0x00, kClearEmergencyStop = 'c';
}

namespace response {
inline constexpr std::uint8_t kAck = 'a', kFull = 'F', kInvalid = 'I', kStopCondition = '!';
}

enum class LightEngine : std::uint8_t { Ready = 0, Warmup = 1, Cooldown = 2, EmergencyStop = 3 };
enum class Playback : std::uint8_t { Idle = 0, Prepared = 1, Playing = 2 };

namespace playbackflag {
inline constexpr std::uint16_t kShutterOpen = 1, kUnderflow = 2, kEmergencyStop = 4;
}

// A point's control word: this bit makes the converter take the next queued point rate when it
// plays the point.
inline constexpr std::uint16_t kRateChangeBit = 0x8000;

struct Status {
    std::uint8_t protocol = 0;
    LightEngine lightEngine = LightEngine::Ready;
    Playback playback = Playback::Idle;
    std::uint8_t source = 0;  // 0 network stream, 1 file on the card, 2 built-in generator
    std::uint16_t lightEngineFlags = 0;
    std::uint16_t playbackFlags = 0;
    std::uint16_t sourceFlags = 0;
    std::uint16_t bufferFullness = 0;
    std::uint32_t pointRate = 0;
    std::uint32_t pointCount = 0;
    friend bool operator==(const Status&, const Status&) = default;
};

struct Response {
    std::uint8_t response = response::kAck;
    std::uint8_t command = command::kPing;
    Status status;
    friend bool operator==(const Response&, const Response&) = default;
};

struct Broadcast {
    std::array<std::uint8_t, 6> mac{};
    std::uint16_t hardwareRevision = 0;
    std::uint16_t softwareRevision = 0;
    std::uint16_t bufferCapacity = 0;
    std::uint32_t maxPointRate = 0;
    Status status;
    friend bool operator==(const Broadcast&, const Broadcast&) = default;
};

struct DacPoint {
    std::uint16_t control = 0;
    std::int16_t x = 0, y = 0;
    std::uint16_t r = 0, g = 0, b = 0, i = 0, u1 = 0, u2 = 0;
    friend bool operator==(const DacPoint&, const DacPoint&) = default;
};

// A decoded value, or why the bytes could not be decoded.
template <class T>
struct Decoded {
    T value{};
    std::string error;
    bool ok() const { return error.empty(); }
};

// The program's point on the converter: X and Y as they are (the converter's range is the
// point's), red, green and blue at the calibrated levels (by default the point's own 16 bits, 0
// on a blanked point), and intensity at the greatest of the three.
DacPoint toDacPoint(const model::Point& p, const ColourLevels& levels = ColourLevels{});

std::vector<std::uint8_t> encodePing();
std::vector<std::uint8_t> encodePrepare();
std::vector<std::uint8_t> encodeBegin(std::uint32_t pointRate, std::uint16_t lowWaterMark = 0);
std::vector<std::uint8_t> encodeQueueRate(std::uint32_t pointRate);
std::vector<std::uint8_t> encodeData(const DacPoint* points, std::size_t count);
std::vector<std::uint8_t> encodeStop();
std::vector<std::uint8_t> encodeEmergencyStop();
std::vector<std::uint8_t> encodeClearEmergencyStop();

void encodeStatus(const Status& s, std::uint8_t* out);   // 20 bytes
void encodePoint(const DacPoint& p, std::uint8_t* out);  // 18 bytes
std::vector<std::uint8_t> encodeResponse(const Response& r);
std::vector<std::uint8_t> encodeBroadcast(const Broadcast& b);

Decoded<Status> decodeStatus(const std::uint8_t* data, std::size_t size);
Decoded<Response> decodeResponse(const std::uint8_t* data, std::size_t size);
Decoded<Broadcast> decodeBroadcast(const std::uint8_t* data, std::size_t size);
DacPoint decodePoint(const std::uint8_t* data);  // 18 bytes

// How many bytes the command starting at data[0] takes, once enough of it is there to tell:
// 0 while more bytes are needed to know, -1 for a byte that starts no command.
long commandLength(const std::uint8_t* data, std::size_t available);

// Words for the operator.
std::string describe(LightEngine s);
std::string describe(Playback s);
std::string describeResponse(std::uint8_t response);
std::string describeCommand(std::uint8_t command);

}  // namespace lumivex::etherdream
