#pragma once
// The ILDA Digital Network wire format over UDP port 7255, big-endian throughout.
//
// Every datagram starts with the 4-byte packet header: command, flags (client group in the low
// four bits), 16-bit sequence number. Discovery is a scan request answered by a 40-byte unit
// description, and a service map request answered by a table of 24-byte service entries.
// Points travel as real-time channel messages (command 0x40): an 8-byte channel message header
// (total size, CNL byte = 0x80 | configuration-included-or-last-fragment 0x40 | channel id,
// chunk type, timestamp in µs), then, when the CNL byte says so, the channel configuration
// (word count, flags, service id, service mode, then the sample layout as 16-bit tags, two per
// word), then the chunk: a 4-byte frame chunk header (flags, 24-bit duration in µs) and the
// samples. A frame too big for one datagram goes as a first fragment (which carries the header
// and the duration of the whole frame) followed by sequel fragments that carry samples only, the
// last of them marked by the 0x40 bit of the CNL byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Point.h"
#include "output/net/ColourLevels.h"

namespace lumivex::idn {

inline constexpr std::uint16_t kPort = 7255;
// The most a datagram carries here, so that it crosses any Ethernet link unfragmented.
inline constexpr std::size_t kMaxPayload = 1454;

namespace cmd {
inline constexpr std::uint8_t kPingRequest = 0x08, kPingResponse = 0x09, kScanRequest = 0x10,
                              kScanResponse = 0x11, kServiceMapRequest = 0x12,
                              kServiceMapResponse = 0x13, kChannelMessage = 0x40,
                              kChannelMessageAckRequest = 0x41, kClose = 0x44,
                              kCloseAckRequest = 0x45, kAcknowledge = 0x47;
}

namespace chunk {
inline constexpr std::uint8_t kVoid = 0x00, kWaveSamples = 0x01, kFrameSamples = 0x02,
                              kFrameFirstFragment = 0x03, kFrameSequelFragment = 0xC0;
}

namespace cnl {
inline constexpr std::uint8_t kChannelMessage = 0x80, kConfigOrLastFragment = 0x40,
                              kChannelIdMask = 0x3F;
}

namespace cfg {
inline constexpr std::uint8_t kRouting = 0x01, kClose = 0x02, kDataMatchMask = 0x30;
}

namespace mode {
inline constexpr std::uint8_t kVoid = 0x00, kGraphicContinuous = 0x01, kGraphicDiscrete = 0x02;
}

// Service types in the service map.
inline constexpr std::uint8_t kLaserProjectorService = 0x80;

// Scan response status bits.
namespace unitstatus {
inline constexpr std::uint8_t kMalfunction = 0x80, kOffline = 0x40, kExcluded = 0x20,
                              kOccupied = 0x10, kRealtime = 0x01;
}

// Sample layout tags.
namespace tag {
inline constexpr std::uint16_t kVoid = 0x0000, kPrecision = 0x4010, kX = 0x4200, kY = 0x4210,
                               kIntensity = 0x5C10, kColourBase = 0x5000;
constexpr std::uint16_t colour(int wavelengthNm) {
    return static_cast<std::uint16_t>(kColourBase | (wavelengthNm & 0x3FF));
}
inline constexpr std::uint16_t kRed = colour(638), kGreen = colour(532), kBlue = colour(460);
}  // namespace tag

// The layout this program sends: X and Y at 16 bits, red, green and blue at 8 bits; one void
// tag fills the last word.
inline constexpr std::uint16_t kLayout[8] = {tag::kX,         tag::kPrecision, tag::kY,
                                             tag::kPrecision, tag::kRed,       tag::kGreen,
                                             tag::kBlue,      tag::kVoid};
inline constexpr std::size_t kSampleSize = 7;
inline constexpr std::size_t kPacketHeaderSize = 4;
inline constexpr std::size_t kChannelHeaderSize = 8;
inline constexpr std::size_t kConfigHeaderSize = 4;
inline constexpr std::size_t kChunkHeaderSize = 4;
inline constexpr std::size_t kScanResponseSize = 40;
inline constexpr std::size_t kServiceEntrySize = 24;
// The greatest duration the 24-bit field holds.
inline constexpr std::uint32_t kMaxDurationUs = 0xFFFFFF;

struct Sample {
    std::int16_t x = 0, y = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// The program's point as a sample: X and Y as they are, each colour at the high byte of its
// calibrated level (by default the high byte of the point's own channel, 0 on a blanked point).
Sample toSample(const model::Point& p, const ColourLevels& levels = ColourLevels{});

template <class T>
struct Decoded {
    T value{};
    std::string error;
    bool ok() const { return error.empty(); }
};

struct PacketHeader {
    std::uint8_t command = 0;
    std::uint8_t flags = 0;
    std::uint16_t sequence = 0;
};

struct ScanResponse {
    std::uint8_t protocolVersion = 0x10;  // major in the high four bits
    std::uint8_t status = 0;
    std::vector<std::uint8_t> unitId;  // length byte and category byte left out
    std::uint8_t unitIdCategory = 0;
    std::string hostName;
};

struct ServiceEntry {
    std::uint8_t serviceId = 0;  // 0 for a relay
    std::uint8_t serviceType = 0;
    std::uint8_t flags = 0;
    std::uint8_t relayNumber = 0;
    std::string name;
};

struct ServiceMap {
    std::vector<ServiceEntry> relays;
    std::vector<ServiceEntry> services;
};

struct ChannelConfig {
    std::uint8_t flags = 0;
    std::uint8_t serviceId = 0;
    std::uint8_t serviceMode = 0;
    std::vector<std::uint16_t> tags;  // two per word
};

// A real-time channel message taken apart. `samples` points into the decoded buffer.
struct ChannelMessage {
    PacketHeader header;
    std::uint16_t totalSize = 0;
    std::uint8_t cnl = 0;
    std::uint8_t chunkType = 0;
    std::uint32_t timestampUs = 0;
    bool hasConfig = false;
    ChannelConfig config;
    bool hasChunkHeader = false;
    std::uint8_t chunkFlags = 0;
    std::uint32_t durationUs = 0;
    bool lastFragment = false;  // a sequel fragment that ends its frame
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::uint8_t channelId() const { return cnl & cnl::kChannelIdMask; }
};

std::vector<std::uint8_t> encodeHeader(std::uint8_t command, std::uint16_t sequence,
                                       std::uint8_t flags = 0);
std::vector<std::uint8_t> encodeScanRequest(std::uint16_t sequence);
std::vector<std::uint8_t> encodeServiceMapRequest(std::uint16_t sequence);
std::vector<std::uint8_t> encodePingRequest(std::uint16_t sequence,
                                            const std::vector<std::uint8_t>& payload);
std::vector<std::uint8_t> encodeScanResponse(std::uint16_t sequence, const ScanResponse& r);
std::vector<std::uint8_t> encodeServiceMapResponse(std::uint16_t sequence, const ServiceMap& m);

Decoded<PacketHeader> decodeHeader(const std::uint8_t* data, std::size_t size);
Decoded<ScanResponse> decodeScanResponse(const std::uint8_t* data, std::size_t size);
Decoded<ServiceMap> decodeServiceMapResponse(const std::uint8_t* data, std::size_t size);
Decoded<ChannelMessage> decodeChannelMessage(const std::uint8_t* data, std::size_t size);
// Samples laid out by the tags; an error for a layout without X and Y or bytes that do not
// make whole samples.
Decoded<std::vector<Sample>> decodeSamples(const std::vector<std::uint16_t>& tags,
                                           const std::uint8_t* data, std::size_t size);

// How one frame goes out.
struct FrameParams {
    std::uint8_t channelId = 0;
    std::uint8_t serviceId = 0;
    std::uint8_t serviceMode = mode::kGraphicDiscrete;
    bool includeConfig = true;   // the channel configuration goes with the frame's first datagram
    std::uint8_t dataMatch = 1;  // ties chunk headers to the configuration they were made for
    std::uint32_t timestampUs = 0;
    std::uint32_t durationUs = 0;
    std::uint8_t clientGroup = 0;
    std::size_t maxPayload = kMaxPayload;
};

// One frame as datagrams, numbered from `sequence` on (which is advanced past them): a single
// frame chunk when it fits, else a first fragment and sequel fragments. None exceeds
// maxPayload.
std::vector<std::vector<std::uint8_t>> encodeFrame(const std::vector<Sample>& samples,
                                                   const FrameParams& params,
                                                   std::uint16_t& sequence);

// A channel message that closes the channel (configuration with the close flag, void chunk),
// and the packet that ends the session.
std::vector<std::uint8_t> encodeChannelClose(std::uint16_t sequence, std::uint8_t channelId,
                                             std::uint8_t serviceId, std::uint32_t timestampUs);
std::vector<std::uint8_t> encodeSessionClose(std::uint16_t sequence);

}  // namespace lumivex::idn
