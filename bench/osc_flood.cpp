// An OSC flood for the remote control benchmark: RATE messages a second for SECONDS to
// 127.0.0.1:PORT over UDP, each "/lumivex/control/sb7 ,i N" with N counting 0..20 round (the
// slider whose handler runs at every change and whose value the show's output does not use).
//   osc_flood PORT RATE SECONDS [TRACE PROBE_MS]
// With TRACE, the window's responsiveness is measured during the flood: every PROBE_MS one more
// command, "/lumivex/control/sb16 ,i V" with V differing from the one before, goes out, and the
// time until the program's trace (TRACE, written on the window thread as the handler runs and
// flushed at once) shows "remote set sb16 V" is taken. Prints one line of key=value pairs:
//   sent=N probes=K answered=A median_ms= p95_ms= max_ms=
// (a probe not seen by the end of the flood plus two seconds is not answered).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> intMessage(const char* address, int32_t value) {
    // The address padded with NULs to a multiple of four, the type tag ",i" likewise, the int.
    const size_t a = (std::strlen(address) / 4 + 1) * 4;
    std::vector<uint8_t> m(a + 4 + 4, 0);
    std::memcpy(m.data(), address, std::strlen(address));
    std::memcpy(m.data() + a, ",i", 2);
    const uint32_t v = htonl(static_cast<uint32_t>(value));
    std::memcpy(m.data() + a + 4, &v, 4);
    return m;
}

// Follows a growing text file and hands over each whole new line.
class Follower {
public:
    explicit Follower(const std::string& path) : path_(path) {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        if (in) offset_ = in.tellg();  // only what is written from now on
    }
    template <class Fn>
    void poll(Fn line) {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;
        in.seekg(offset_);
        char buf[65536];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            const auto n = in.gcount();
            offset_ += n;
            partial_.append(buf, static_cast<size_t>(n));
        }
        size_t start = 0;
        for (size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1)
            line(partial_.substr(start, nl - start));
        partial_.erase(0, start);
    }

private:
    std::string path_;
    std::streamoff offset_ = 0;
    std::string partial_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: osc_flood PORT RATE SECONDS [TRACE PROBE_MS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const long rate = std::atol(argv[2]);
    const double seconds = std::atof(argv[3]);
    const bool probing = argc == 6;
    const double probeEvery = probing ? std::atof(argv[5]) / 1000 : 0;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto send = [&](const std::vector<uint8_t>& m) {
        sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };
    Follower trace(probing ? argv[4] : "/dev/null");
    std::map<int, Clock::time_point> pending;  // probe value -> when sent
    std::vector<double> latencies;
    long probes = 0;
    int nextValue = 70;
    const auto watch = [&] {
        trace.poll([&](const std::string& line) {
            int v = 0;
            if (std::sscanf(line.c_str(), "remote set sb16 %d", &v) != 1) return;
            const auto p = pending.find(v);
            if (p == pending.end()) return;
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - p->second).count());
            pending.erase(p);
        });
    };

    const auto start = Clock::now();
    long sent = 0;
    // In batches of a millisecond's worth, so that the rate holds without a sleep per message.
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        const long due = static_cast<long>(elapsed * rate);
        for (; sent < due; ++sent) send(intMessage("/lumivex/control/sb7", int(sent % 21)));
        if (probing) {
            if (elapsed >= (probes + 1) * probeEvery) {
                ++probes;
                // A value not waited for already (70..99 round), so that each answer is its own.
                while (pending.count(nextValue)) nextValue = nextValue == 99 ? 70 : nextValue + 1;
                pending[nextValue] = Clock::now();
                send(intMessage("/lumivex/control/sb16", nextValue));
                nextValue = nextValue == 99 ? 70 : nextValue + 1;
            }
            watch();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (probing && !pending.empty() && Clock::now() < end) {
        watch();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        if (latencies.empty()) return -1.0;
        return latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))];
    };
    std::printf("sent=%ld probes=%ld answered=%zu median_ms=%.1f p95_ms=%.1f max_ms=%.1f\n", sent,
                probes, latencies.size(), at(0.5), at(0.95),
                latencies.empty() ? -1.0 : latencies.back());
    return 0;
}
