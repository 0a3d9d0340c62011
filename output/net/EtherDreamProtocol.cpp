#include "output/net/EtherDreamProtocol.h"

#include <algorithm>
#include <cstdio>

namespace lumivex::etherdream {

namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string hexByte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

DacPoint toDacPoint(const model::Point& p, const ColourLevels& levels) {
    DacPoint d;
    d.x = p.x;
    d.y = p.y;
    d.r = channelLevel(levels, p, 0);
    d.g = channelLevel(levels, p, 1);
    d.b = channelLevel(levels, p, 2);
    d.i = std::max({d.r, d.g, d.b});
    return d;
}

std::vector<std::uint8_t> encodePing() { return {command::kPing}; }
std::vector<std::uint8_t> encodePrepare() { return {command::kPrepare}; }
std::vector<std::uint8_t> encodeStop() { return {command::kStop}; }
std::vector<std::uint8_t> encodeEmergencyStop() { return {command::kEmergencyStop}; }
std::vector<std::uint8_t> encodeClearEmergencyStop() { return {command::kClearEmergencyStop}; }

std::vector<std::uint8_t> encodeBegin(std::uint32_t pointRate, std::uint16_t lowWaterMark) {
    std::vector<std::uint8_t> out(kBeginSize);
    out[0] = command::kBegin;
    put16(&out[1], lowWaterMark);
    put32(&out[3], pointRate);
    return out;
}

std::vector<std::uint8_t> encodeQueueRate(std::uint32_t pointRate) {
    std::vector<std::uint8_t> out(kQueueRateSize);
    out[0] = command::kQueueRate;
    put32(&out[1], pointRate);
    return out;
}

void encodePoint(const DacPoint& p, std::uint8_t* out) {
    put16(out + 0, p.control);
    put16(out + 2, static_cast<std::uint16_t>(p.x));
    put16(out + 4, static_cast<std::uint16_t>(p.y));
    put16(out + 6, p.r);
    put16(out + 8, p.g);
    put16(out + 10, p.b);
    put16(out + 12, p.i);
    put16(out + 14, p.u1);
    put16(out + 16, p.u2);
}

DacPoint decodePoint(const std::uint8_t* in) {
    DacPoint p;
    p.control = get16(in + 0);
    p.x = static_cast<std::int16_t>(get16(in + 2));
    p.y = static_cast<std::int16_t>(get16(in + 4));
    p.r = get16(in + 6);
    p.g = get16(in + 8);
    p.b = get16(in + 10);
    p.i = get16(in + 12);
    p.u1 = get16(in + 14);
    p.u2 = get16(in + 16);
    return p;
}

std::vector<std::uint8_t> encodeData(const DacPoint* points, std::size_t count) {
    std::vector<std::uint8_t> out(kDataHeaderSize + count * kPointSize);
    out[0] = command::kData;
    put16(&out[1], static_cast<std::uint16_t>(count));
    for (std::size_t k = 0; k < count; ++k)
        encodePoint(points[k], &out[kDataHeaderSize + k * kPointSize]);
    return out;
}

void encodeStatus(const Status& s, std::uint8_t* out) {
    out[0] = s.protocol;
    out[1] = static_cast<std::uint8_t>(s.lightEngine);
    out[2] = static_cast<std::uint8_t>(s.playback);
    out[3] = s.source;
    put16(out + 4, s.lightEngineFlags);
    put16(out + 6, s.playbackFlags);
    put16(out + 8, s.sourceFlags);
    put16(out + 10, s.bufferFullness);
    put32(out + 12, s.pointRate);
    put32(out + 16, s.pointCount);
}

std::vector<std::uint8_t> encodeResponse(const Response& r) {
    std::vector<std::uint8_t> out(kResponseSize);
    out[0] = r.response;
    out[1] = r.command;
    encodeStatus(r.status, &out[2]);
    return out;
}

std::vector<std::uint8_t> encodeBroadcast(const Broadcast& b) {
    std::vector<std::uint8_t> out(kBroadcastSize);
    for (int k = 0; k < 6; ++k) out[k] = b.mac[k];
    put16(&out[6], b.hardwareRevision);
    put16(&out[8], b.softwareRevision);
    put16(&out[10], b.bufferCapacity);
    put32(&out[12], b.maxPointRate);
    encodeStatus(b.status, &out[16]);
    return out;
}

Decoded<Status> decodeStatus(const std::uint8_t* in, std::size_t size) {
    Decoded<Status> d;
    if (!in || size < kStatusSize) {
        d.error = "status too short: " + std::to_string(in ? size : 0) + " of " +
                  std::to_string(kStatusSize) + " bytes";
        return d;
    }
    if (in[1] > 3) {
        d.error = "unknown light engine state " + std::to_string(in[1]);
        return d;
    }
    if (in[2] > 2) {
        d.error = "unknown playback state " + std::to_string(in[2]);
        return d;
    }
    Status& s = d.value;
    s.protocol = in[0];
    s.lightEngine = static_cast<LightEngine>(in[1]);
    s.playback = static_cast<Playback>(in[2]);
    s.source = in[3];
    s.lightEngineFlags = get16(in + 4);
    s.playbackFlags = get16(in + 6);
    s.sourceFlags = get16(in + 8);
    s.bufferFullness = get16(in + 10);
    s.pointRate = get32(in + 12);
    s.pointCount = get32(in + 16);
    return d;
}

Decoded<Response> decodeResponse(const std::uint8_t* in, std::size_t size) {
    Decoded<Response> d;
    if (!in || size < kResponseSize) {
        d.error = "response too short: " + std::to_string(in ? size : 0) + " of " +
                  std::to_string(kResponseSize) + " bytes";
        return d;
    }
    const std::uint8_t r = in[0];
    if (r != response::kAck && r != response::kFull && r != response::kInvalid &&
        r != response::kStopCondition) {
        d.error = "unknown response byte " + hexByte(r);
        return d;
    }
    auto status = decodeStatus(in + 2, size - 2);
    if (!status.ok()) {
        d.error = status.error;
        return d;
    }
    d.value.response = r;
    d.value.command = in[1];
    d.value.status = status.value;
    return d;
}

Decoded<Broadcast> decodeBroadcast(const std::uint8_t* in, std::size_t size) {
    Decoded<Broadcast> d;
    if (!in || size < kBroadcastSize) {
        d.error = "announcement too short: " + std::to_string(in ? size : 0) + " of " +
                  std::to_string(kBroadcastSize) + " bytes";
        return d;
    }
    auto status = decodeStatus(in + 16, size - 16);
    if (!status.ok()) {
        d.error = status.error;
        return d;
    }
    Broadcast& b = d.value;
    for (int k = 0; k < 6; ++k) b.mac[k] = in[k];
    b.hardwareRevision = get16(in + 6);
    b.softwareRevision = get16(in + 8);
    b.bufferCapacity = get16(in + 10);
    b.maxPointRate = get32(in + 12);
    b.status = status.value;
    return d;
}

long commandLength(const std::uint8_t* data, std::size_t available) {
    if (available == 0) return 0;
    switch (data[0]) {
        case command::kPing:
        case command::kPrepare:
        case command::kStop:
        case command::kEmergencyStop:
        case command::kEmergencyStopAlt:
        case command::kClearEmergencyStop:
            return 1;
        case command::kBegin:
            return static_cast<long>(kBeginSize);
        case command::kQueueRate:
            return static_cast<long>(kQueueRateSize);
        case command::kData:
            if (available < kDataHeaderSize) return 0;
            return static_cast<long>(kDataHeaderSize + get16(data + 1) * kPointSize);
        default:
            return -1;
    }
}

std::string describe(LightEngine s) {
    switch (s) {
        case LightEngine::Ready:
            return "ready";
        case LightEngine::Warmup:
            return "warming up";
        case LightEngine::Cooldown:
            return "cooling down";
        case LightEngine::EmergencyStop:
            return "emergency stop";
    }
    return "unknown";
}

std::string describe(Playback s) {
    switch (s) {
        case Playback::Idle:
            return "idle";
        case Playback::Prepared:
            return "prepared";
        case Playback::Playing:
            return "playing";
    }
    return "unknown";
}

std::string describeResponse(std::uint8_t r) {
    switch (r) {
        case response::kAck:
            return "accepted";
        case response::kFull:
            return "refused: buffer full";
        case response::kInvalid:
            return "refused as invalid";
        case response::kStopCondition:
            return "refused: emergency stop";
    }
    return "answered " + hexByte(r);
}

std::string describeCommand(std::uint8_t c) {
    switch (c) {
        case command::kPing:
            return "ping";
        case command::kPrepare:
            return "prepare";
        case command::kBegin:
            return "begin";
        case command::kQueueRate:
            return "point rate change";
        case command::kData:
            return "points";
        case command::kStop:
            return "stop";
        case command::kEmergencyStop:
        case command::kEmergencyStopAlt:
            return "emergency stop";
        case command::kClearEmergencyStop:
            return "clear emergency stop";
    }
    return "command " + hexByte(c);
}

}  // namespace lumivex::etherdream
