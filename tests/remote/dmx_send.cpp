// A lighting desk for the tests: sends Art-Net ArtDmx or sACN (E1.31) data packets to
// 127.0.0.1, written byte by byte from the protocols' layouts (not with the program's own code).
//   dmx_send artnet|sacn PORT UNIVERSE SLOT=LEVEL[,SLOT=LEVEL...] [COUNT [INTERVAL_MS [SEQ]]]
// COUNT frames (1 by default) go out INTERVAL_MS apart (23 ms, about 44 frames a second), with
// sequence numbers counting from SEQ (1 by default; 1..255, as a desk counts on from frame to
// frame). Slots not named are 0; the frame carries 512 slots.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void put16(std::vector<uint8_t>& p, size_t at, unsigned v) {
    p[at] = uint8_t(v >> 8);
    p[at + 1] = uint8_t(v);
}

std::vector<uint8_t> artnet(int universe, int seq, const std::vector<uint8_t>& slots) {
    std::vector<uint8_t> p(18 + slots.size());
    std::memcpy(p.data(), "Art-Net", 8);
    p[8] = 0x00, p[9] = 0x50;  // OpDmx, low byte first
    p[10] = 0, p[11] = 14;     // protocol version
    p[12] = uint8_t(seq);
    p[14] = uint8_t(universe & 0xff);         // SubUni
    p[15] = uint8_t((universe >> 8) & 0x7f);  // Net
    put16(p, 16, unsigned(slots.size()));
    std::memcpy(p.data() + 18, slots.data(), slots.size());
    return p;
}

std::vector<uint8_t> sacn(int universe, int seq, const std::vector<uint8_t>& slots) {
    const size_t n = 126 + slots.size();
    std::vector<uint8_t> p(n);
    put16(p, 0, 0x0010);
    std::memcpy(p.data() + 4, "ASC-E1.17\0\0\0", 12);
    put16(p, 16, 0x7000 | unsigned(n - 16));
    p[21] = 0x04;  // VECTOR_ROOT_E131_DATA
    for (int i = 0; i < 16; ++i) p[22 + i] = uint8_t(0xa0 + i);
    put16(p, 38, 0x7000 | unsigned(n - 38));
    p[43] = 0x02;  // VECTOR_E131_DATA_PACKET
    std::memcpy(p.data() + 44, "dmx_send", 8);
    p[108] = 100;
    p[111] = uint8_t(seq);
    put16(p, 113, unsigned(universe));
    put16(p, 115, 0x7000 | unsigned(n - 115));
    p[117] = 0x02;
    p[118] = 0xa1;
    put16(p, 121, 1);
    put16(p, 123, unsigned(slots.size() + 1));
    std::memcpy(p.data() + 126, slots.data(), slots.size());
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(
            stderr,
            "usage: dmx_send artnet|sacn PORT UNIVERSE SLOT=LEVEL,... [COUNT [MS [SEQ]]]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int port = std::atoi(argv[2]), universe = std::atoi(argv[3]);
    std::vector<uint8_t> slots(512, 0);
    std::stringstream list(argv[4]);
    for (std::string item; std::getline(list, item, ',');) {
        const auto eq = item.find('=');
        const int slot = std::atoi(item.substr(0, eq).c_str());
        if (eq == std::string::npos || slot < 1 || slot > 512) return 2;
        slots[size_t(slot - 1)] = uint8_t(std::atoi(item.substr(eq + 1).c_str()));
    }
    const long count = argc > 5 ? std::atol(argv[5]) : 1;
    const int interval = argc > 6 ? std::atoi(argv[6]) : 23;
    const long first = argc > 7 ? std::atol(argv[7]) : 1;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the tests send nowhere else
    auto next = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const int seq = int((first - 1 + i) % 255) + 1;
        const auto p = kind == "sacn" ? sacn(universe, seq, slots) : artnet(universe, seq, slots);
        sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        next += std::chrono::milliseconds(interval);
        if (i + 1 < count) std::this_thread::sleep_until(next);
    }
    close(fd);
    return 0;
}
