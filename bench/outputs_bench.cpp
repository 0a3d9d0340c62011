// Several network outputs playing one show in step: 1, 2, 4 and 8 emulated Ether Dreams on
// 127.0.0.1, each played by a FramePlayer on its own thread, fed by one show loop (the frames of
// tests/net/InStepRig.h, 15 to 25 ms each, stamped with one show clock) at 20,000 points/s.
// For each count: underflows per output (goal 0), the players' processor time per point an
// output played, and the spread of the frame starts across the outputs by the converters' own
// playback clocks (the median and the largest over the frames; goal at most 2 ms), with how far
// the starts lay from their due times.
//   outputs_bench [SECONDS [COUNT...]]   (30 s and 1 2 4 8 by default)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "net/InStepRig.h"

using namespace lumivex;
using lumivex::test::InStepRig;

namespace {

std::int64_t cpuUs(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::string loadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

std::int64_t percentile(std::vector<std::int64_t> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void run(int count, double seconds) {
    const std::string loadBefore = loadAverage();
    InStepRig rig(
        std::vector<InStepRig::Kind>(static_cast<std::size_t>(count), InStepRig::Kind::EtherDream));
    std::int64_t emulatorsBefore = 0;
    for (int i = 0; i < count; ++i)
        emulatorsBefore += rig.dac(static_cast<std::size_t>(i))->cpuUs();
    const std::int64_t processBefore = cpuUs(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t loopBefore = cpuUs(CLOCK_THREAD_CPUTIME_ID);
    rig.play(static_cast<std::int64_t>(seconds * 1e6));
    const std::int64_t loopUs = cpuUs(CLOCK_THREAD_CPUTIME_ID) - loopBefore;
    rig.stopPlayers();
    const std::int64_t processUs = cpuUs(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    std::int64_t emulatorsUs = -emulatorsBefore;
    int underflowsMax = 0, underflows = 0;
    std::uint64_t played = 0;
    for (int i = 0; i < count; ++i) {
        test::EtherDreamEmulator* dac = rig.dac(static_cast<std::size_t>(i));
        emulatorsUs += dac->cpuUs();
        underflows += dac->underflows();
        underflowsMax = std::max(underflowsMax, dac->underflows());
        played += dac->played();
    }
    const std::int64_t playersUs = processUs - loopUs - emulatorsUs;

    // Frame starts, skipping the first frames (played at once, before anything was due) and
    // the last (perhaps not begun when the players stopped).
    std::vector<std::vector<InStepRig::Start>> starts;
    for (int i = 0; i < count; ++i) starts.push_back(rig.starts(static_cast<std::size_t>(i)));
    const std::size_t frames = rig.dues().size();
    std::vector<std::int64_t> spread, fromDue;
    std::size_t missing = 0;
    for (std::size_t k = 10; k + 8 < frames; ++k) {
        std::int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (const auto& s : starts) {
            if (s[k].us < 0) {
                ++missing;
                continue;
            }
            lo = std::min(lo, s[k].us);
            hi = std::max(hi, s[k].us);
            fromDue.push_back(std::abs(s[k].us - rig.dues()[k]));
        }
        if (lo <= hi) spread.push_back(hi - lo);
    }
    std::printf(
        "%d output(s), %.0f s, %zu frames: underflows %d in all (at most %d per output); "
        "players' CPU %.1f ns per output-point (%llu points played), show loop %.1f ms, "
        "emulators %.1f ms; frame-start spread median %lld us, max %lld us; from the due time "
        "median %lld us, 99th percentile %lld us; frame starts missing %zu; load average before "
        "%s, after %s\n",
        count, seconds, frames, underflows, underflowsMax,
        played ? static_cast<double>(playersUs) * 1000.0 / static_cast<double>(played) : 0.0,
        static_cast<unsigned long long>(played), static_cast<double>(loopUs) / 1000.0,
        static_cast<double>(emulatorsUs) / 1000.0, static_cast<long long>(percentile(spread, 0.5)),
        static_cast<long long>(spread.empty() ? -1
                                              : *std::max_element(spread.begin(), spread.end())),
        static_cast<long long>(percentile(fromDue, 0.5)),
        static_cast<long long>(percentile(fromDue, 0.99)), missing, loadBefore.c_str(),
        loadAverage().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: outputs_bench [SECONDS [COUNT...]]\n");
        return 2;
    }
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1, 2, 4, 8};
    for (int n : counts)
        if (n > 0) run(n, seconds);
    return 0;
}
