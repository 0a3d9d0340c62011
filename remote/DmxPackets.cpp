#include "remote/DmxPackets.h"

#include <algorithm>
#include <cstring>

namespace lumivex {

namespace {

DmxFrame bad(std::string why) {
    DmxFrame f;
    f.kind = DmxFrame::Kind::Bad;
    f.why = std::move(why);
    return f;
}

DmxFrame ignored(std::string why) {
    DmxFrame f;
    f.kind = DmxFrame::Kind::Ignored;
    f.why = std::move(why);
    return f;
}

int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }
uint32_t be32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would overflow
    // an int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A layer's flags-and-length word at offset at: the flags must be 0x7 and the length must
// reach exactly to the end of the datagram.
bool layerFits(const uint8_t* b, std::size_t size, std::size_t at) {
    // The caller must already know that two bytes can be read at this offset. The length counts
    // from the word itself: in a datagram of 638 bytes the word at 16 must be 0x726e, for 622
    // bytes.
    const int word = be16(b + at);
    return (word >> 12) == 0x7 && std::size_t(word & 0x0fff) == size - at;
}

}  // namespace

DmxFrame parseArtDmx(const uint8_t* b, std::size_t size) {
    static const uint8_t kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
    // Ten bytes reach just past the opcode, enough to tell what kind of message this is.
    if (size < 10) return bad("Art-Net: " + std::to_string(size) + " bytes are too short");
    if (std::memcmp(b, kId, 8) != 0) return bad("Art-Net: no Art-Net identifier");
    // The opcode comes low byte first, unlike the version and the length below.
    const int opcode = b[8] | b[9] << 8;
    // Decided before the ArtDmx size check, so that a shorter message of another kind is ignored
    // and not called bad.
    if (opcode != 0x5000) return ignored("Art-Net: opcode " + std::to_string(opcode));
    if (size < 18) return bad("Art-Net: ArtDmx of " + std::to_string(size) + " bytes is too short");
    const int version = be16(b + 10);
    if (version < 14) return bad("Art-Net: protocol version " + std::to_string(version));
    const int length = be16(b + 16);
    if (length < 2 || length > kMaxDmxSlots)
        return bad("Art-Net: length " + std::to_string(length) + " outside 2..512");
    // The subtraction cannot wrap, as size is at least 18 here. Bytes beyond the stated length are
    // accepted and left out of the levels.
    if (std::size_t(length) > size - 18)
        return bad("Art-Net: length " + std::to_string(length) + " but " +
                   std::to_string(size - 18) + " bytes of data");
    DmxFrame f;
    f.kind = DmxFrame::Kind::Levels;
    f.sequence = b[12];
    // The high byte gives seven bits and the low byte eight: 1 and 2 make universe 258.
    f.universe = (b[15] & 0x7f) << 8 | b[14];
    f.levels.assign(b + 18, b + 18 + length);
    return f;
}

DmxFrame parseSacn(const uint8_t* b, std::size_t size) {
    static const uint8_t kId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    constexpr std::size_t kHeader = 126;  // up to and including the START code
    if (size < kHeader) return bad("sACN: " + std::to_string(size) + " bytes are too short");
    if (size > kHeader + kMaxDmxSlots)
        return bad("sACN: " + std::to_string(size) + " bytes are too long");
    if (be16(b) != 0x0010 || be16(b + 2) != 0 || std::memcmp(b + 4, kId, 12) != 0)
        return bad("sACN: no ACN packet identifier");
    if (!layerFits(b, size, 16)) return bad("sACN: root layer length does not match");
    if (be32(b + 18) != 4) return ignored("sACN: root vector " + std::to_string(be32(b + 18)));
    if (!layerFits(b, size, 38)) return bad("sACN: framing layer length does not match");
    if (be32(b + 40) != 2) return ignored("sACN: framing vector " + std::to_string(be32(b + 40)));
    if (!layerFits(b, size, 115)) return bad("sACN: DMP layer length does not match");
    if (b[117] != 0x02 || b[118] != 0xa1 || be16(b + 119) != 0 || be16(b + 121) != 1)
        return bad("sACN: DMP layer is not DMX data");
    const int count = be16(b + 123);
    if (count < 1 || std::size_t(count) != size - 125)
        return bad("sACN: property value count " + std::to_string(count) + " but " +
                   std::to_string(size - 125) + " values");
    const int priority = b[108];
    if (priority > 200) return bad("sACN: priority " + std::to_string(priority));
    const int universe = be16(b + 113);
    if (universe < 1 || universe > 63999)
        return bad("sACN: universe " + std::to_string(universe) + " outside 1..63999");
    const uint8_t options = b[112];
    DmxFrame f;
    f.universe = universe;
    f.sequence = b[111];
    f.priority = priority;
    std::copy(b + 22, b + 38, f.cid.begin());
    if (options & 0x40) {
        f.kind = DmxFrame::Kind::Terminated;
        return f;
    }
    if (options & 0x80) return ignored("sACN: preview data");
    if (b[125] != 0) return ignored("sACN: START code " + std::to_string(b[125]));
    f.kind = DmxFrame::Kind::Levels;
    f.levels.assign(b + kHeader, b + size);
    return f;
}

std::vector<uint8_t> artDmxPacket(int universe, int sequence, const std::vector<uint8_t>& levels) {
    std::vector<uint8_t> slots(levels.begin(),
                               levels.begin() + std::min<std::size_t>(levels.size(), kMaxDmxSlots));
    // The length must be even and at least 2, so one level becomes two slots and three become
    // four, filled with zeros. The cut to 512 comes first, and as 512 is even the filling never
    // exceeds it.
    if (slots.size() < 2) slots.resize(2);
    if (slots.size() % 2) slots.push_back(0);
    std::vector<uint8_t> p = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14};
    p.push_back(static_cast<uint8_t>(sequence));
    p.push_back(0);  // physical port
    p.push_back(static_cast<uint8_t>(universe & 0xff));
    p.push_back(static_cast<uint8_t>((universe >> 8) & 0x7f));
    p.push_back(static_cast<uint8_t>(slots.size() >> 8));
    p.push_back(static_cast<uint8_t>(slots.size() & 0xff));
    p.insert(p.end(), slots.begin(), slots.end());
    return p;
}

std::vector<uint8_t> sacnPacket(int universe, int sequence, const std::vector<uint8_t>& levels,
                                int priority, uint8_t options, uint8_t source) {
    const std::size_t slots = std::min<std::size_t>(levels.size(), kMaxDmxSlots);
    const std::size_t size = 126 + slots;
    std::vector<uint8_t> p(size, 0);
    auto put16 = [&p](std::size_t at, unsigned v) {
        p[at] = static_cast<uint8_t>(v >> 8);
        p[at + 1] = static_cast<uint8_t>(v);
    };
    auto put32 = [&](std::size_t at, unsigned v) {
        put16(at, v >> 16);
        put16(at + 2, v & 0xffff);
    };
    put16(0, 0x0010);
    const char* id = "ASC-E1.17";
    std::copy(id, id + 9, p.begin() + 4);
    put16(16, 0x7000 | unsigned(size - 16));
    put32(18, 4);
    for (int i = 0; i < 16; ++i) p[22 + i] = static_cast<uint8_t>(0x10 + i);  // the CID
    p[37] = source;
    put16(38, 0x7000 | unsigned(size - 38));
    put32(40, 2);
    const char* name = "Lumivex test desk";
    std::copy(name, name + std::strlen(name), p.begin() + 44);
    p[108] = static_cast<uint8_t>(priority);
    p[111] = static_cast<uint8_t>(sequence);
    p[112] = options;
    put16(113, unsigned(universe));
    put16(115, 0x7000 | unsigned(size - 115));
    p[117] = 0x02;
    p[118] = 0xa1;
    put16(121, 1);
    put16(123, unsigned(slots + 1));
    std::copy(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(slots), p.begin() + 126);
    return p;
}

bool sacnSequenceFollows(int last, int next) {
    // The difference is taken in eight signed bits so that the count may wrap: from 250 to 3 is 9
    // and follows. A repeat (0) or a step back of up to 19 is refused as late, while a larger step
    // back, such as 100 to 70, is taken as a new start.
    const int d = static_cast<int8_t>(static_cast<uint8_t>(next - last));
    return !(d <= 0 && d > -20);
}

std::string sacnMulticastGroup(int universe) {
    // The last two parts are the universe's high and low byte: universe 258 gives 1 and 2.
    return "239.255." + std::to_string((universe >> 8) & 0xff) + "." +
           std::to_string(universe & 0xff);
}

}  // namespace lumivex
