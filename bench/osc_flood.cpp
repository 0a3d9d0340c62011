// An OSC flood for the remote control benchmark: RATE messages a second for SECONDS to
// 127.0.0.1:PORT over UDP, each "/lumivex/control/sb7 ,i N" with N counting 0..20 round (the
// slider whose handler runs at every change and whose value the show's output does not use).
//   osc_flood PORT RATE SECONDS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: osc_flood PORT RATE SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const long rate = std::atol(argv[2]);
    const double seconds = std::atof(argv[3]);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char address[] = "/lumivex/control/sb7";  // 20 bytes + NUL, padded to 24
    std::vector<uint8_t> m(24 + 4 + 4, 0);
    std::memcpy(m.data(), address, sizeof address);
    std::memcpy(m.data() + 24, ",i", 2);
    const auto start = std::chrono::steady_clock::now();
    long sent = 0;
    // In batches of a millisecond's worth, so that the rate holds without a sleep per message.
    for (;;) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds) break;
        const long due = static_cast<long>(elapsed * rate);
        for (; sent < due; ++sent) {
            const uint32_t v = htonl(static_cast<uint32_t>(sent % 21));
            std::memcpy(m.data() + 28, &v, 4);
            sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    std::printf("%ld\n", sent);
    return 0;
}
