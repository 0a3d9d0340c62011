#pragma once
// The two ways a lighting desk sends DMX over the network, decoded from the bytes of one UDP
// datagram. Every field is checked against the bytes actually received: a length field that
// promises more than arrived, a wrong identifier or version, or a slot count beyond 512 makes
// the packet bad (with the reason), never a read past the datagram.
//
// Art-Net ArtDmx (UDP 6454): "Art-Net\0", OpCode 0x5000 (low byte first), protocol version 14
// (high byte first), Sequence, Physical, SubUni, Net, Length (high byte first, 2..512), data.
// The 15-bit port address is Net (7 bits) << 8 | SubUni.
//
// sACN / E1.31 data packet (UDP 5568), three nested layers, each with a flags-and-length word
// (0x7 in the top four bits, the layer's length from that word to the end in the other 12):
//   root layer       0: preamble 0x0010, postamble 0, "ASC-E1.17\0\0\0", flags+length,
//                       vector 4 (data), the sender's CID (16 bytes)
//   framing layer   38: flags+length, vector 2 (data packet), source name (64 bytes),
//                       priority (0..200), synchronisation address, sequence number,
//                       options (0x80 preview data, 0x40 stream terminated), universe (1..63999)
//   DMP layer      115: flags+length, vector 2, address and data type 0xa1, first property
//                       address 0, address increment 1, property value count (1..513),
//                       then the START code and the slots from byte 126.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivex {

struct DmxFrame {
    enum class Kind {
        Levels,      // levels for a universe
        Terminated,  // sACN: the source says it stops sending this universe
        Ignored,     // a well-formed packet that carries no levels for us (other opcodes,
                     // other START codes, preview data)
        Bad,         // not a valid packet; why says what was wrong
    };
    Kind kind = Kind::Bad;
    int universe = 0;
    int sequence = 0;
    int priority = 100;             // sACN only
    std::array<uint8_t, 16> cid{};  // sACN only: the source's component identifier
    std::vector<uint8_t> levels;
    std::string why;
};

constexpr int kArtNetPort = 6454;
constexpr int kSacnPort = 5568;
constexpr int kMaxDmxSlots = 512;

DmxFrame parseArtDmx(const uint8_t* bytes, std::size_t size);
DmxFrame parseSacn(const uint8_t* bytes, std::size_t size);

// The packets a desk sends, for the script console's simulated desk and the tests' senders:
// levels of slot 1 on (Art-Net pads them to an even count of at least 2; at most 512 are sent).
std::vector<uint8_t> artDmxPacket(int universe, int sequence, const std::vector<uint8_t>& levels);
// The CID of sacnPacket's source is the same for every packet but for its last byte, source.
std::vector<uint8_t> sacnPacket(int universe, int sequence, const std::vector<uint8_t>& levels,
                                int priority = 100, uint8_t options = 0, uint8_t source = 0);

// The multicast group an sACN desk sends a universe to: 239.255.{high byte}.{low byte}.
std::string sacnMulticastGroup(int universe);

// Whether a frame with sequence number next follows one with last (sACN's rule: a packet up to
// 20 behind the last one is out of order and dropped; wrap-around at 256 counts forward).
bool sacnSequenceFollows(int last, int next);

}  // namespace lumivex
