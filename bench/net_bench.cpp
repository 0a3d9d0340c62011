// Network converter benchmark: streams a show-like picture of 300 points (a circle in three
// colours, a square, blanked moves between them) to the emulated Ether Dream and the emulated
// IDN projector on the loopback interface, for N seconds each (the argument, 30 by default), at
// 20,000 points/s and at 100,000 (the Ether Dream's highest). Reports the points that arrived
// against those sent, the underflows (Ether Dream) or schedule breaks (IDN), the Ether Dream's
// mean buffer level against the streamer's target (the streamer keeps it near 100 %), the IDN
// frames a second against the rate the point rate and the picture give, and the CPU time the
// streaming thread spent per point.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GridFrames.h"
#include "net/EtherDreamEmulator.h"
#include "net/IdnReceiver.h"
#include "output/net/EtherDreamStreamer.h"
#include "output/net/IdnStreamer.h"
#include "platform/linux/PosixNetTransport.h"

using namespace lumivex;

namespace {

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::vector<NetPoint> picture() {
    std::vector<NetPoint> p;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 180; ++k) {
        const double a = 2 * pi * k / 180;
        const std::uint8_t colour = k < 60 ? 2 : k < 120 ? 4 : 8;
        p.push_back({static_cast<std::uint8_t>(128 + 90 * std::cos(a)),
                     static_cast<std::uint8_t>(128 + 90 * std::sin(a)), colour});
    }
    for (int k = 0; k < 30; ++k)
        p.push_back({static_cast<std::uint8_t>(218 - k * 5), 128, 1});  // blanked move
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 20; ++k) {
            const int t = k * 4;
            const int x = side == 0 ? 88 + t : side == 1 ? 168 : side == 2 ? 168 - t : 88;
            const int y = side == 0 ? 88 : side == 1 ? 88 + t : side == 2 ? 168 : 168 - t;
            p.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 14});
        }
    while (p.size() < 300) p.push_back({88, 88, 1});  // blanked dwell before the next pass
    return p;
}

struct Result {
    std::uint64_t sent = 0, received = 0;
    int underflows = 0;
    double pace = 0;  // Ether Dream: mean buffer level / target; IDN: frames a second / due
    double cpuNsPerPoint = 0;
    double cpuShare = 0;  // of one core
    std::string error;
};

// Polls every millisecond, as an event loop would, handing over the picture whenever the
// streamer asks. A converter that ran dry is counted and streamed to again; the emulated Ether
// Dream turns a new connection away until it has seen the old one go, so that is retried.
template <class Streamer>
double stream(Streamer& s, std::uint16_t port, const model::Frame& pass, int seconds,
              std::string& error, const std::function<void()>& sample = {}) {
    const double cpu0 = threadCpuSeconds();
    const std::int64_t end = nowUs() + static_cast<std::int64_t>(seconds) * 1000000;
    int retries = 0;
    while (nowUs() < end) {
        if (s.needsMore()) s.submit(pass);
        if (!s.poll(nowUs())) {
            const bool dry = s.error().find("underflow") != std::string::npos;
            if (!dry && ++retries > 5) {
                error = s.error();
                break;
            }
            if (dry) retries = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s.open("127.0.0.1", port);
        }
        if (sample) sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.stop();
    s.poll(nowUs());
    return threadCpuSeconds() - cpu0;
}

Result etherDream(std::uint32_t rate, int seconds) {
    test::EtherDreamEmulator dac;
    PosixNetTransport net;
    EtherDreamStreamer s(net);
    s.setPointRate(rate);
    Result r;
    if (!s.open("127.0.0.1", dac.port())) return {0, 0, 0, 0, 0, 0, s.error()};
    // The buffer level while the converter plays.
    double levels = 0;
    long samples = 0;
    const double cpu = stream(s, dac.port(), test::framed(picture()), seconds, r.error, [&] {
        if (dac.status().playback != etherdream::Playback::Playing) return;
        levels += dac.status().bufferFullness;
        ++samples;
    });
    if (samples) r.pace = levels / static_cast<double>(samples) / s.targetFullness();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r.sent = s.pointsSent();
    r.received = dac.received().size();
    r.underflows = dac.underflows();
    r.cpuNsPerPoint = r.sent ? cpu * 1e9 / static_cast<double>(r.sent) : 0;
    r.cpuShare = cpu / seconds;
    return r;
}

Result idnProjector(std::uint32_t rate, int seconds) {
    test::IdnReceiver projector;
    PosixNetTransport net;
    IdnStreamer s(net);
    s.setPointRate(rate);
    Result r;
    if (!s.open("127.0.0.1", projector.port())) return {0, 0, 0, 0, 0, 0, s.error()};
    const double cpu = stream(s, projector.port(), test::framed(picture()), seconds, r.error);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r.sent = s.samplesSent();
    const auto frames = projector.frames();
    for (std::size_t k = 0; k < frames.size(); ++k) {
        r.received += frames[k].samples.size();
        // A frame that does not start where the one before ended: the stream had a gap.
        if (k > 0 && frames[k].timestampUs - frames[k - 1].timestampUs != frames[k - 1].durationUs)
            ++r.underflows;
    }
    if (!projector.problems().empty()) r.error = "receiver: " + projector.problems().front();
    // Frames a second over the frames' own span, against one picture per its duration.
    if (frames.size() > 1) {
        const double span =
            static_cast<double>(frames.back().timestampUs - frames.front().timestampUs) / 1e6;
        const double due = static_cast<double>(rate) / static_cast<double>(picture().size());
        if (span > 0) r.pace = static_cast<double>(frames.size() - 1) / span / due;
    }
    r.cpuNsPerPoint = r.sent ? cpu * 1e9 / static_cast<double>(r.sent) : 0;
    r.cpuShare = cpu / seconds;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf("%d s each, picture of %zu points\n", seconds, picture().size());
    std::printf("%-12s %8s %12s %12s %10s %7s %12s %6s  %s\n", "converter", "pps", "sent",
                "received", "underflows", "pace %", "CPU ns/point", "CPU %", "error");
    std::printf(
        "(pace: the Ether Dream's mean buffer level against its target, IDN frames a "
        "second against those due)\n");
    const auto print = [](const char* name, std::uint32_t rate, const Result& r) {
        std::printf("%-12s %8u %12llu %12llu %10d %7.1f %12.0f %6.1f  %s\n", name, rate,
                    static_cast<unsigned long long>(r.sent),
                    static_cast<unsigned long long>(r.received), r.underflows, 100 * r.pace,
                    r.cpuNsPerPoint, 100 * r.cpuShare, r.error.c_str());
        std::fflush(stdout);
    };
    for (const std::uint32_t rate : {20000u, 100000u})
        print("Ether Dream", rate, etherDream(rate, seconds));
    for (const std::uint32_t rate : {20000u, 100000u})
        print("IDN", rate, idnProjector(rate, seconds));
    return 0;
}
