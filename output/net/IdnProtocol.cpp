#include "output/net/IdnProtocol.h"

#include <algorithm>
#include <cstdio>

namespace lumivex::idn {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The shift is signed so that the loop can end: it runs 24, 16, 8, 0 and stops at -8.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Overwrites two bytes already in the buffer, unlike put16, which appends.
void set16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t get24(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
           p[2];
}

std::uint32_t get32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | get24(p + 1);
}

// The text takes four characters and a terminator, as in "0x0A", so the eight bytes suffice for
// any value.
std::string hexByte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// A fixed-size text field, padded with zero bytes and not terminated when full.
void putName(std::vector<std::uint8_t>& out, const std::string& name, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k)
        out.push_back(k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0);
}

// Stops at the first zero byte or at the field's end, so a name that fills its field without a
// terminator is read whole and no further.
std::string getName(const std::uint8_t* p, std::size_t size) {
    std::string s;
    for (std::size_t k = 0; k < size && p[k] != 0; ++k) s.push_back(static_cast<char>(p[k]));
    return s;
}

// Seven bytes a sample: two each for x and y, one for each colour. This order has to agree with
// the tags in kLayout, which tell the receiver how to read the bytes.
void putSample(std::vector<std::uint8_t>& out, const Sample& s) {
    put16(out, static_cast<std::uint16_t>(s.x));
    put16(out, static_cast<std::uint16_t>(s.y));
    out.push_back(s.r);
    out.push_back(s.g);
    out.push_back(s.b);
}

// The packet header and the channel message header, with the total size filled in later.
std::vector<std::uint8_t> channelMessageStart(std::uint16_t sequence, std::uint8_t clientGroup,
                                              std::uint8_t cnlByte, std::uint8_t chunkType,
                                              std::uint32_t timestampUs) {
    // The client group travels in the low four bits of the header's flags byte; higher bits are
    // dropped.
    std::vector<std::uint8_t> out =
        encodeHeader(cmd::kChannelMessage, sequence, clientGroup & 0x0F);
    // Holds the place of the total size, which finishChannelMessage writes once the message is
    // complete.
    put16(out, 0);
    out.push_back(cnlByte);
    out.push_back(chunkType);
    put32(out, timestampUs);
    return out;
}

// The size counts from its own field to the end, without the packet header. The message of
// encodeChannelClose, for example, has 8 bytes of channel header and 4 of configuration, so it
// says 12. The value must fit 16 bits.
void finishChannelMessage(std::vector<std::uint8_t>& out) {
    set16(&out[kPacketHeaderSize], static_cast<std::uint16_t>(out.size() - kPacketHeaderSize));
}

}  // namespace

Sample toSample(const model::Point& p, const ColourLevels& levels) {
    Sample s;
    s.x = p.x;
    s.y = p.y;
    s.r = channelLevel8(levels, p, 0);
    s.g = channelLevel8(levels, p, 1);
    s.b = channelLevel8(levels, p, 2);
    return s;
}

std::vector<std::uint8_t> encodeHeader(std::uint8_t command, std::uint16_t sequence,
                                       std::uint8_t flags) {
    std::vector<std::uint8_t> out{command, flags};
    put16(out, sequence);
    return out;
}

std::vector<std::uint8_t> encodeScanRequest(std::uint16_t sequence) {
    return encodeHeader(cmd::kScanRequest, sequence);
}

std::vector<std::uint8_t> encodeServiceMapRequest(std::uint16_t sequence) {
    return encodeHeader(cmd::kServiceMapRequest, sequence);
}

// The payload follows the header byte for byte; an empty one leaves the header alone.
std::vector<std::uint8_t> encodePingRequest(std::uint16_t sequence,
                                            const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out = encodeHeader(cmd::kPingRequest, sequence);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> encodeScanResponse(std::uint16_t sequence, const ScanResponse& r) {
    std::vector<std::uint8_t> out = encodeHeader(cmd::kScanResponse, sequence);
    // The body opens with its own length, which decodeScanResponse checks against the bytes that
    // came.
    out.push_back(static_cast<std::uint8_t>(kScanResponseSize));
    out.push_back(r.protocolVersion);
    out.push_back(r.status);
    out.push_back(0);
    // Unit id: length (category byte and id bytes), category, id, zero padding to 16 bytes.
    const std::size_t idBytes = std::min<std::size_t>(r.unitId.size(), 14);
    // The length includes the category byte: an id of 6 bytes gives 7, and the longest, 14 bytes,
    // gives 15. Longer ids are cut to 14 above.
    out.push_back(static_cast<std::uint8_t>(idBytes + 1));
    out.push_back(r.unitIdCategory);
    // All 14 bytes are written whatever the id's length, so that the host name starts at byte 20
    // of the body, where the decoder looks for it.
    for (std::size_t k = 0; k < 14; ++k) out.push_back(k < idBytes ? r.unitId[k] : 0);
    putName(out, r.hostName, 20);
    return out;
}

std::vector<std::uint8_t> encodeServiceMapResponse(std::uint16_t sequence, const ServiceMap& m) {
    std::vector<std::uint8_t> out = encodeHeader(cmd::kServiceMapResponse, sequence);
    // Four bytes of table header: its own size, the size of an entry, then the number of relays
    // and of services.
    out.push_back(4);
    out.push_back(static_cast<std::uint8_t>(kServiceEntrySize));
    out.push_back(static_cast<std::uint8_t>(m.relays.size()));
    out.push_back(static_cast<std::uint8_t>(m.services.size()));
    // Relays must go first: an entry does not say which table it belongs to, and the decoder tells
    // them apart only by position and the two counts.
    for (const auto* table : {&m.relays, &m.services})
        for (const ServiceEntry& e : *table) {
            out.push_back(e.serviceId);
            out.push_back(e.serviceType);
            out.push_back(e.flags);
            out.push_back(e.relayNumber);
            putName(out, e.name, 20);
        }
    return out;
}

// A null pointer counts as zero bytes. Once this has succeeded, callers can subtract
// kPacketHeaderSize from the size without wrapping below zero.
Decoded<PacketHeader> decodeHeader(const std::uint8_t* data, std::size_t size) {
    Decoded<PacketHeader> d;
    if (!data || size < kPacketHeaderSize) {
        d.error = "packet too short: " + std::to_string(data ? size : 0) + " of " +
                  std::to_string(kPacketHeaderSize) + " bytes";
        return d;
    }
    d.value.command = data[0];
    d.value.flags = data[1];
    d.value.sequence = get16(data + 2);
    return d;
}

Decoded<ScanResponse> decodeScanResponse(const std::uint8_t* data, std::size_t size) {
    Decoded<ScanResponse> d;
    auto h = decodeHeader(data, size);
    if (!h.ok()) {
        d.error = h.error;
        return d;
    }
    if (h.value.command != cmd::kScanResponse) {
        d.error = "not a scan response: command " + hexByte(h.value.command);
        return d;
    }
    const std::uint8_t* p = data + kPacketHeaderSize;
    const std::size_t body = size - kPacketHeaderSize;
    // The body length is tested first, so p[0] is read only when it exists. A stated size larger
    // than expected is accepted as long as it lies within the packet; the additional bytes are
    // ignored.
    if (body < kScanResponseSize || p[0] < kScanResponseSize || p[0] > body) {
        d.error = "scan response too short: " + std::to_string(body) + " bytes";
        return d;
    }
    ScanResponse& r = d.value;
    r.protocolVersion = p[1];
    r.status = p[2];
    const std::uint8_t idLength = p[4];
    // The field has room for the category and 14 id bytes, so 15 is the highest length; more would
    // run into the host name.
    if (idLength > 15) {
        d.error = "unit id longer than its field: " + std::to_string(idLength);
        return d;
    }
    // A length of 0 means that not even a category is given. With 7, the category is p[5] and the
    // six id bytes are p[6] to p[11].
    r.unitIdCategory = idLength > 0 ? p[5] : 0;
    for (std::size_t k = 1; k < idLength; ++k) r.unitId.push_back(p[5 + k]);
    r.hostName = getName(p + 20, 20);
    return d;
}

Decoded<ServiceMap> decodeServiceMapResponse(const std::uint8_t* data, std::size_t size) {
    Decoded<ServiceMap> d;
    auto h = decodeHeader(data, size);
    if (!h.ok()) {
        d.error = h.error;
        return d;
    }
    if (h.value.command != cmd::kServiceMapResponse) {
        d.error = "not a service map response: command " + hexByte(h.value.command);
        return d;
    }
    const std::uint8_t* p = data + kPacketHeaderSize;
    const std::size_t body = size - kPacketHeaderSize;
    if (body < 4 || p[0] < 4 || p[0] > body) {
        d.error = "service map response too short: " + std::to_string(body) + " bytes";
        return d;
    }
    // The sender's own header and entry sizes are used to step through the table, so longer
    // headers or entries than ours can still be read.
    const std::size_t headerSize = p[0], entrySize = p[1], relays = p[2], services = p[3];
    // Each entry is read up to its 24th byte below; a smaller stated size would let the last one
    // reach past the checked range.
    if (entrySize < kServiceEntrySize) {
        d.error = "service map entries of " + std::to_string(entrySize) + " bytes";
        return d;
    }
    // For example, a 4-byte header with one relay and two services of 24 bytes needs 4 + 3 * 24 =
    // 76 bytes.
    if (headerSize + (relays + services) * entrySize > body) {
        d.error = "service map response cut short: " + std::to_string(body) + " bytes for " +
                  std::to_string(relays + services) + " entries";
        return d;
    }
    const std::uint8_t* e = p + headerSize;
    for (std::size_t k = 0; k < relays + services; ++k, e += entrySize) {
        ServiceEntry entry{e[0], e[1], e[2], e[3], getName(e + 4, 20)};
        (k < relays ? d.value.relays : d.value.services).push_back(std::move(entry));
    }
    return d;
}

// The samples are not copied: the result points into data, which must outlive its use. After an
// error the value may be partly filled in.
Decoded<ChannelMessage> decodeChannelMessage(const std::uint8_t* data, std::size_t size) {
    Decoded<ChannelMessage> d;
    auto h = decodeHeader(data, size);
    if (!h.ok()) {
        d.error = h.error;
        return d;
    }
    ChannelMessage& m = d.value;
    m.header = h.value;
    const std::uint8_t c = m.header.command;
    // A close command passes here, but a bare header such as encodeSessionClose makes then fails
    // the length check below. The header is already filled in by then, so its command can still be
    // read.
    if (c != cmd::kChannelMessage && c != cmd::kChannelMessageAckRequest && c != cmd::kClose &&
        c != cmd::kCloseAckRequest) {
        d.error = "not a channel message: command " + hexByte(c);
        return d;
    }
    const std::uint8_t* p = data + kPacketHeaderSize;
    std::size_t left = size - kPacketHeaderSize;
    if (left < kChannelHeaderSize) {
        d.error = "channel message too short: " + std::to_string(left) + " bytes";
        return d;
    }
    m.totalSize = get16(p);
    // The stated size includes the channel header itself, so anything smaller than that header is
    // refused as well.
    if (m.totalSize < kChannelHeaderSize || m.totalSize > left) {
        d.error = "channel message size " + std::to_string(m.totalSize) + " does not fit the " +
                  std::to_string(left) + " bytes that came";
        return d;
    }
    // From here on the message's own size is the limit; bytes after it in the packet are ignored.
    left = m.totalSize;
    m.cnl = p[2];
    m.chunkType = p[3];
    m.timestampUs = get32(p + 4);
    if ((m.cnl & cnl::kChannelMessage) == 0) {
        d.error = "CNL byte " + hexByte(m.cnl) + " without the channel message bit";
        return d;
    }
    p += kChannelHeaderSize;
    left -= kChannelHeaderSize;
    // Must come before the configuration test: in a sequel fragment the same CNL bit marks the
    // last fragment, and testing it as a configuration would eat the first samples. Sequels have
    // no chunk header either.
    if (m.chunkType == chunk::kFrameSequelFragment) {
        m.lastFragment = (m.cnl & cnl::kConfigOrLastFragment) != 0;
        m.samples = p;
        m.sampleBytes = left;
        return d;
    }
    if (m.cnl & cnl::kConfigOrLastFragment) {
        if (left < kConfigHeaderSize) {
            d.error = "channel configuration cut short";
            return d;
        }
        // Counted in 32-bit words of two tags each: 2 words are 8 bytes and give 4 tags.
        const std::size_t words = p[0];
        m.hasConfig = true;
        m.config.flags = p[1];
        m.config.serviceId = p[2];
        m.config.serviceMode = p[3];
        p += kConfigHeaderSize;
        left -= kConfigHeaderSize;
        if (left < words * 4) {
            d.error = "channel configuration of " + std::to_string(words) + " words cut short";
            return d;
        }
        for (std::size_t k = 0; k < words * 2; ++k) m.config.tags.push_back(get16(p + 2 * k));
        p += words * 4;
        left -= words * 4;
    }
    switch (m.chunkType) {
        // No samples follow a void chunk; the message of encodeChannelClose ends here, with its
        // configuration already read.
        case chunk::kVoid:
            return d;
        // These three kinds share one chunk header: a flags byte and a 24-bit duration, with the
        // samples behind it.
        case chunk::kWaveSamples:
        case chunk::kFrameSamples:
        case chunk::kFrameFirstFragment:
            if (left < kChunkHeaderSize) {
                d.error = "sample chunk header cut short";
                return d;
            }
            m.hasChunkHeader = true;
            m.chunkFlags = p[0];
            m.durationUs = get24(p + 1);
            m.samples = p + kChunkHeaderSize;
            m.sampleBytes = left - kChunkHeaderSize;
            return d;
        default:
            d.error = "unknown chunk type " + hexByte(m.chunkType);
            return d;
    }
}

// Works in two steps: the tags are turned into a list of fields with their widths, then that list
// is applied to the data again and again, once for each sample.
Decoded<std::vector<Sample>> decodeSamples(const std::vector<std::uint16_t>& tags,
                                           const std::uint8_t* data, std::size_t size) {
    Decoded<std::vector<Sample>> d;
    enum Kind { X, Y, R, G, B, Other };
    struct Field {
        Kind kind;
        std::size_t bytes;
    };
    std::vector<Field> fields;
    for (std::size_t k = 0; k < tags.size(); ++k) {
        const std::uint16_t t = tags[k];
        if (t <= 0x000F) {
            // The loop's own increment passes the void tag itself: a tag of 2 at index 5 moves on
            // to index 8, skipping 6 and 7.
            k += t;  // a void tag; a non-zero one also voids the tags that follow it
        } else if (t == tag::kPrecision) {
            if (fields.empty()) {
                d.error = "precision tag before any sample field";
                return d;
            }
            // A precision tag widens the field before it by a byte, so X followed by one precision
            // tag is a 16-bit X.
            ++fields.back().bytes;
        } else if (t >= 0x1000 && t <= 0x11FF) {
            // break and space modifier tags take no bytes of a sample
        } else if (t >= tag::kX && t <= tag::kX + 0x0F) {
            fields.push_back({X, 1});
        } else if (t >= tag::kY && t <= tag::kY + 0x0F) {
            fields.push_back({Y, 1});
        } else if (t == tag::kRed) {
            fields.push_back({R, 1});
        } else if (t == tag::kGreen) {
            fields.push_back({G, 1});
        } else if (t == tag::kBlue) {
            fields.push_back({B, 1});
        } else {
            // Kept as a one-byte field although its value is not used, so that the fields after it
            // are read from the right place.
            fields.push_back({Other, 1});
        }
    }
    std::size_t sampleSize = 0;
    bool hasX = false, hasY = false;
    for (const Field& f : fields) {
        sampleSize += f.bytes;
        hasX = hasX || f.kind == X;
        hasY = hasY || f.kind == Y;
    }
    // This also keeps the division below sound, since X and Y make a sample at least two bytes
    // long.
    if (!hasX || !hasY) {
        d.error = "sample layout without X and Y";
        return d;
    }
    // With 16-bit X and Y and three colour bytes a sample is 7 bytes: 21 bytes make three samples,
    // 20 are refused. Zero bytes give an empty list.
    if (size % sampleSize != 0) {
        d.error = std::to_string(size) + " bytes are no whole number of " +
                  std::to_string(sampleSize) + "-byte samples";
        return d;
    }
    for (const std::uint8_t* p = data; p < data + size;) {
        Sample s;
        for (const Field& f : fields) {
            // The most significant byte comes first; bytes past two only add precision.
            const std::uint16_t v = f.bytes >= 2 ? get16(p) : static_cast<std::uint16_t>(p[0] << 8);
            switch (f.kind) {
                case X:
                    // A one-byte coordinate was shifted to the upper half, so 0x40 becomes 0x4000
                    // and keeps its place in the full range.
                    s.x = static_cast<std::int16_t>(v);
                    break;
                case Y:
                    s.y = static_cast<std::int16_t>(v);
                    break;
                case R:
                    // Only the upper byte is kept; it is the colour's first byte whether the field
                    // is one byte wide or more.
                    s.r = static_cast<std::uint8_t>(v >> 8);
                    break;
                case G:
                    s.g = static_cast<std::uint8_t>(v >> 8);
                    break;
                case B:
                    s.b = static_cast<std::uint8_t>(v >> 8);
                    break;
                case Other:
                    break;
            }
            p += f.bytes;
        }
        d.value.push_back(s);
    }
    return d;
}

// Returns one buffer per packet, in sending order, and advances the caller's sequence by one for
// each. When the payload limit leaves no room for even one sample, nothing is returned and the
// sequence stays. No samples at all still make one packet, with an empty frame.
std::vector<std::vector<std::uint8_t>> encodeFrame(const std::vector<Sample>& samples,
                                                   const FrameParams& params,
                                                   std::uint16_t& sequence) {
    std::vector<std::vector<std::uint8_t>> out;
    const std::uint8_t channel =
        static_cast<std::uint8_t>(cnl::kChannelMessage | (params.channelId & cnl::kChannelIdMask));
    // Two bits, moved to bits 4 and 5: a match of 3 becomes 0x30. The same value goes into the
    // configuration flags and the chunk flags.
    const std::uint8_t match = static_cast<std::uint8_t>((params.dataMatch & 3) << 4);
    const std::size_t configBytes = params.includeConfig ? kConfigHeaderSize + sizeof kLayout : 0;
    const std::size_t firstHeader =
        kPacketHeaderSize + kChannelHeaderSize + configBytes + kChunkHeaderSize;
    const std::size_t sequelHeader = kPacketHeaderSize + kChannelHeaderSize;
    // The comparison keeps the unsigned subtraction from wrapping. Without a configuration the
    // headers take 16 bytes, so a limit of 1000 leaves room for 984 / 7 = 140 samples here and,
    // with 12 bytes of headers, 141 in a sequel.
    const std::size_t firstRoom =
        params.maxPayload > firstHeader ? (params.maxPayload - firstHeader) / kSampleSize : 0;
    const std::size_t sequelRoom =
        params.maxPayload > sequelHeader ? (params.maxPayload - sequelHeader) / kSampleSize : 0;
    if (firstRoom == 0 || sequelRoom == 0) return out;

    // A frame that fits exactly is still whole. With the rooms of 140 and 141 above, 300 samples
    // go out as 140, 141 and 19.
    const bool whole = samples.size() <= firstRoom;
    const std::size_t firstCount = whole ? samples.size() : firstRoom;
    std::vector<std::uint8_t> first = channelMessageStart(
        sequence++, params.clientGroup,
        static_cast<std::uint8_t>(channel |
                                  (params.includeConfig ? cnl::kConfigOrLastFragment : 0)),
        whole ? chunk::kFrameSamples : chunk::kFrameFirstFragment, params.timestampUs);
    if (params.includeConfig) {
        // The receiver counts words of two tags, so kLayout needs an even number of tags for the
        // count to cover them all.
        first.push_back(static_cast<std::uint8_t>(sizeof kLayout / 4));
        first.push_back(static_cast<std::uint8_t>(cfg::kRouting | match));
        first.push_back(params.serviceId);
        first.push_back(params.serviceMode);
        for (std::uint16_t t : kLayout) put16(first, t);
    }
    // Frame chunk header: flags (data match; the "scan once" bit stays clear so that the
    // projector keeps showing the frame until the next one), then the whole frame's duration.
    first.push_back(match);
    // Capped first, as only the low 24 bits go out below.
    const std::uint32_t duration = std::min(params.durationUs, kMaxDurationUs);
    first.push_back(static_cast<std::uint8_t>(duration >> 16));
    first.push_back(static_cast<std::uint8_t>(duration >> 8));
    first.push_back(static_cast<std::uint8_t>(duration));
    for (std::size_t k = 0; k < firstCount; ++k) putSample(first, samples[k]);
    finishChannelMessage(first);
    out.push_back(std::move(first));

    // Does not run for a whole frame, where done already equals the number of samples. Otherwise
    // each turn takes at least one sample, since sequelRoom is not zero.
    for (std::size_t done = firstCount; done < samples.size();) {
        const std::size_t n = std::min(sequelRoom, samples.size() - done);
        const bool last = done + n == samples.size();
        // Every fragment repeats the frame's timestamp but takes a sequence number of its own;
        // only the final one has the last-fragment bit.
        std::vector<std::uint8_t> sequel = channelMessageStart(
            sequence++, params.clientGroup,
            static_cast<std::uint8_t>(channel | (last ? cnl::kConfigOrLastFragment : 0)),
            chunk::kFrameSequelFragment, params.timestampUs);
        for (std::size_t k = done; k < done + n; ++k) putSample(sequel, samples[k]);
        finishChannelMessage(sequel);
        out.push_back(std::move(sequel));
        done += n;
    }
    return out;
}

// Closes one channel by a configuration with the close flag on a void chunk, while
// encodeSessionClose sends a bare close command that names no channel.
std::vector<std::uint8_t> encodeChannelClose(std::uint16_t sequence, std::uint8_t channelId,
                                             std::uint8_t serviceId, std::uint32_t timestampUs) {
    std::vector<std::uint8_t> out = channelMessageStart(
        sequence, 0,
        static_cast<std::uint8_t>(cnl::kChannelMessage | cnl::kConfigOrLastFragment |
                                  (channelId & cnl::kChannelIdMask)),
        chunk::kVoid, timestampUs);
    // Zero words of configuration: no tags follow these four bytes.
    out.push_back(0);
    out.push_back(cfg::kClose);
    out.push_back(serviceId);
    out.push_back(mode::kVoid);
    finishChannelMessage(out);
    return out;
}

std::vector<std::uint8_t> encodeSessionClose(std::uint16_t sequence) {
    return encodeHeader(cmd::kClose, sequence);
}

}  // namespace lumivex::idn
