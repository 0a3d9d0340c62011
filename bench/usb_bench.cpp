// USB converter benchmark: streams a show-like picture of 300 points to the fake Helios of the
// tests (umockdev's test bed, Debian's libusb, the program's libusb back end) at 30,000
// points/s for N seconds (the argument, 30 by default), the way the frame player's thread does:
// a new pass whenever the stream takes one, a round at least every millisecond. Reports the
// frames the converter received against the frames due at that rate, the frames written while
// it said busy (none expected), and the CPU time the streaming thread spent per point (the
// fake's ioctl handler runs on umockdev's thread and is reported apart, as the process's
// remaining time). Run it under umockdev's preload: umockdev-wrapper build/bench/usb_bench 30
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "GridFrames.h"
#include "output/usb/HeliosStreamer.h"
#include "platform/linux/LibusbBus.h"
#include "usb/FakeUsbDacs.h"

using namespace lumivex;

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::vector<NetPoint> picture() {
    std::vector<NetPoint> p;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 240; ++k) {
        const double a = 2 * pi * k / 240;
        p.push_back({static_cast<std::uint8_t>(128 + 90 * std::cos(a)),
                     static_cast<std::uint8_t>(128 + 90 * std::sin(a)),
                     static_cast<std::uint8_t>(k < 80    ? 2
                                               : k < 160 ? 4
                                                         : 8)});
    }
    while (p.size() < 300) p.push_back({218, 128, 1});
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (!test::FakeUsbBed::available()) {
        std::printf("SKIPPED: run under umockdev-wrapper (umockdev's preload library)\n");
        return 0;
    }
    constexpr std::uint32_t kRate = 30000;
    test::FakeUsbBed bed;
    test::FakeHelios dac("Helios bench");
    bed.plug(dac);
    LibusbBus bus;
    HeliosStreamer stream(bus);
    if (!stream.open("")) {
        std::printf("the fake Helios cannot be opened: %s\n", stream.error().c_str());
        return 1;
    }
    stream.setPointRate(kRate);
    const model::Frame pass = test::framed(picture());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    const double cpu0 = threadCpuSeconds(), proc0 = processCpuSeconds();
    std::uint64_t offered = 0;
    double longestRoundMs = 0;
    auto last = Clock::now();
    while (Clock::now() < end) {
        const auto round = Clock::now();
        longestRoundMs = std::max(longestRoundMs,
                                  std::chrono::duration<double, std::milli>(round - last).count());
        last = round;
        if (stream.needsMore() && stream.submit(pass)) ++offered;
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(round.time_since_epoch()).count();
        if (!stream.poll(us)) {
            std::printf("the stream failed: %s\n", stream.error().c_str());
            return 1;
        }
        if (Clock::now() - round < std::chrono::microseconds(200))
            std::this_thread::sleep_until(round + std::chrono::milliseconds(1));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = threadCpuSeconds() - cpu0, proc = processCpuSeconds() - proc0;
    const auto frames = dac.frames().size();
    const double due = elapsed * kRate / pass.points.size();
    std::printf("Helios (fake, umockdev), %d s at %u points/s, %zu points a frame\n", seconds,
                kRate, pass.points.size());
    std::printf("  frames received %zu of %.0f due (%.1f %%); passes taken %llu\n", frames, due,
                100.0 * static_cast<double>(frames) / due,
                static_cast<unsigned long long>(offered));
    std::printf("  frames written while busy: %d; status answers %d; longest round %.1f ms\n",
                dac.framesWhileBusy(), dac.statusAnswered(), longestRoundMs);
    const double points = static_cast<double>(frames) * static_cast<double>(pass.points.size());
    std::printf("  transfers given up by their time-out: %d\n", bed.discarded());
    std::printf("  streaming thread CPU %.3f s = %.2f us a point (%.1f %% of a core)\n", cpu,
                points > 0 ? cpu * 1e6 / points : 0.0, 100.0 * cpu / elapsed);
    std::printf("  the rest of the process (libusb, umockdev's fake device) %.3f s\n", proc - cpu);
    return 0;
}
