// The small helper of bench/frame_engine_bench.sh, which times everything by the steady clock
// that the emulated converters (tests/net/net_emulator) stamp their points and frames with:
//   frame_bench_tool now                 prints the steady clock (µs)
//   frame_bench_tool osc PORT ADDRESS    sends one OSC message without arguments to
//                                        127.0.0.1:PORT over UDP and prints the steady clock
//                                        (µs) of the moment just before it went out
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long long steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An OSC string: its bytes, a terminating zero and zeros up to a multiple of four.
void oscString(std::string& out, const std::string& s) {
    out += s;
    out.append(4 - s.size() % 4, '\0');
}

int usage() {
    std::fprintf(stderr, "usage: frame_bench_tool now | frame_bench_tool osc PORT ADDRESS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "now") {
        std::printf("%lld\n", steadyUs());
        return 0;
    }
    if (argc != 4 || std::string(argv[1]) != "osc") return usage();
    const long port = std::strtol(argv[2], nullptr, 10);
    if (port <= 0 || port > 65535 || argv[3][0] != '/') return usage();
    std::string message;
    oscString(message, argv[3]);
    oscString(message, ",");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const long long sentUs = steadyUs();
    const ssize_t n = ::sendto(fd, message.data(), message.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
    if (n != static_cast<ssize_t>(message.size())) {
        std::perror("frame_bench_tool: sendto");
        return 1;
    }
    std::printf("%lld\n", sentUs);
    return 0;
}
