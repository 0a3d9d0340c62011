// Output engine benchmark: the real engine on the real clock and event processing, writing to
// the virtual converter, at several point rates, with the preview on and off, in both wirings.
// Reports the points per second reached against those set, on an idle machine and with a
// CPU-bound process on each other processor, paced as the program paces (exactly on the clock;
// --catch-up: catching up late points), and the cost of one point of a pass without pacing
// (settle delays and one round of event processing included), with the settle delays' share
// measured apart by a second run without them. A counting allocator reports the allocations
// made while output runs. --realtime asks for real-time scheduling while output runs; --polling
// paces as before exact pacing, with a round of events in every round of the wait; --spinning
// waits for each point on the counter alone, without the naps of a real run.
//   engine_bench [SECONDS] [--idle|--loaded] [--catch-up] [--polling] [--spinning] [--realtime]
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "BenchShow.h"
#include "app/Application.h"
#include "output/PortDriver.h"
#include "output/VirtualConverter.h"
#include "platform/PortRouter.h"
#include "platform/RasterCanvas.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixEventLoop.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/RealTime.h"
#include "platform/sim/SimDevices.h"
#ifdef LUMIVEX_BENCH_QT
#include <QApplication>

#include "platform/qt/QtEventLoop.h"
#endif

// The counting allocator: every allocation of the process (the toolkit's included) passes here.
namespace {
std::atomic<unsigned long long> allocations{0};

void* allocate(std::size_t n, std::size_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    void* p = align > alignof(std::max_align_t)
                  ? std::aligned_alloc(align, (n + align - 1) / align * align)
                  : std::malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n, 0); }
void* operator new[](std::size_t n) { return allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace lumivex;

namespace {

// Presses Stop once the measuring time is over.
class StopAfter : public OperatorSource {
public:
    StopAfter(Application& app, int64_t atMs) : app_(app), at_(atMs) {}
    bool deliverDue(int64_t now) override {
        if (done_ || now < at_) return false;
        done_ = true;
        stoppedAt = std::chrono::steady_clock::now();
        allocationsAtStop = allocations.load(std::memory_order_relaxed);
        app_.form.Button2.click();
        return true;
    }
    std::optional<int64_t> nextDue() const override {
        return done_ ? std::nullopt : std::optional<int64_t>(at_);
    }
    bool finished() const override { return done_; }
    std::chrono::steady_clock::time_point stoppedAt;
    unsigned long long allocationsAtStop = 0;

private:
    Application& app_;
    int64_t at_;
    bool done_ = false;
};

struct Result {
    double reached;
    double nsPerPoint;
    long points;
    unsigned long long allocations;  // from the first point to the press of Stop
    unsigned long long settles;      // settle delays from the first point to the end
};

RealTime* realTime = nullptr;
bool catchUp = false;
bool polling = false;
Napper* napper = nullptr;
std::string realTimeNotice;

// The event processing of one run: each run's application registers its own pollers and timers
// with it, so every run gets a fresh one (pollers of an earlier run would outlive their
// application).
#ifdef LUMIVEX_BENCH_QT
using BenchEventLoop = QtEventLoop;
const char* const kPump = "Qt event processing";
#else
using BenchEventLoop = PosixEventLoop;
const char* const kPump = "event processing without a window";
#endif

Result run(MonotonicClock& clock, int pps, bool preview, bool pcb, int seconds, bool unpaced) {
    BenchEventLoop events(clock);
    VirtualConverter converter;
    long points = 0;
    converter.onPoint = [&](const BeamPoint&) { ++points; };
    PortRouter router;
    router.use(&converter);
    // The simulated devices play on real time; the real clock and event processing, the port
    // router and a raster canvas take the place of their virtual ones.
    SimDevices sim(SimDeviceOptions{.nowNs = [&] { return clock.nowNs(); }});
    RasterCanvas canvas(257, 257);
    Application app(PlatformServices{events, clock, router, sim.easylase, sim.serial, sim.midi,
                                     sim.player, canvas, sim.dialogs, sim.files, sim.desktop});
    app.startUp();
    // Paced as on a real run of the program (--polling: a round of events in every round of
    // the wait, as before exact pacing).
    app.tick.setExact(!polling);
    app.tick.setCatchUp(catchUp);
    app.tick.setNapper(napper);
    app.engine.setRealTime(realTime);
    app.engine.onRealTimeNotice = [](const std::string& text) { realTimeNotice = text; };

    sim.files.files["/bench.mot"] = benchShowText(150);
    app.shows.LoadShowFile("/bench.mot");
    app.form.sb2.setPosition(pps / 10);
    app.form.cb2.setChecked(preview);
    app.form.cb38.setChecked(pcb);
    if (unpaced) {
        app.tick.pointPeriod = 0;
        app.tick.counterOverhead = 0;
        app.form.sb2.onChange = nullptr;
    }
    StopAfter stopper(app, clock.nowMs() + seconds * 1000);
    events.setOperatorSource(&stopper);
    points = 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (unpaced) app.tick.pointPeriod = 0;
    long counted = 0;
    unsigned long long allocationsAtFirst = 0, settlesAtFirst = 0;
    converter.onPoint = [&](const BeamPoint&) {
        if (counted++ == 0) {
            allocationsAtFirst = allocations.load(std::memory_order_relaxed);
            settlesAtFirst = PortDriver::settles();
        }
        if (!stopper.finished()) ++points;
    };
    app.form.Button1.click();
    // Up to the press of Stop: Stop's own centring sleeps are no output time.
    const double elapsed = std::chrono::duration<double>(stopper.stoppedAt - t0).count();
    events.setOperatorSource(nullptr);
    // The settle delays of the points counted (Stop's closing sequence is not output).
    const unsigned long long settles = (PortDriver::settles() - settlesAtFirst) *
                                       static_cast<unsigned long long>(points) /
                                       static_cast<unsigned long long>(std::max(1L, counted));
    return {points / elapsed, elapsed * 1e9 / static_cast<double>(points), points,
            stopper.allocationsAtStop - allocationsAtFirst, settles};
}

// A CPU-bound process pinned to each processor but the benchmark's own; the benchmark's thread
// is pinned to its processor for the idle and the loaded runs alike.
class Load {
public:
    static int pinSelf() {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                allowed_ = set;
                return cpu;
            }
        return -1;
    }
    void start(int ownCpu) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (cpu == ownCpu || !CPU_ISSET(cpu, &allowed_)) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    void stop() {
        for (pid_t pid : children_) kill(pid, SIGKILL);
        for (pid_t pid : children_) waitpid(pid, nullptr, 0);
        children_.clear();
    }
    size_t size() const { return children_.size(); }
    ~Load() { stop(); }

private:
    static inline cpu_set_t allowed_{};
    std::vector<pid_t> children_;
};

void table(MonotonicClock& clock, int seconds) {
    std::printf("%-8s %-7s %-10s %12s %12s %9s\n", "wiring", "preview", "PPS pos.", "set pts/s",
                "reached", "share");
    for (bool pcb : {false, true})
        for (bool preview : {true, false})
            for (int pos : {150, 1000, 2000}) {
                const Result r = run(clock, pos * 10, preview, pcb, seconds, false);
                std::printf("%-8s %-7s %-10d %12d %12.0f %8.2f%%\n", pcb ? "board" : "normal",
                            preview ? "on" : "off", pos, pos * 10, r.reached,
                            100.0 * r.reached / (pos * 10));
                std::fflush(stdout);
            }
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 3;
    bool idle = true, loaded = true, realtime = false, spinning = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--idle")
            loaded = false;
        else if (a == "--loaded")
            idle = false;
        else if (a == "--realtime")
            realtime = true;
        else if (a == "--catch-up")
            catchUp = true;
        else if (a == "--polling")
            polling = true;
        else if (a == "--spinning")
            spinning = true;
        else if (!a.empty() && a[0] != '-')
            seconds = std::stoi(a);
    }
    MonotonicClock clock;
    const int ownCpu = Load::pinSelf();
    LinuxRealTime linuxRealTime;
    if (realtime) realTime = &linuxRealTime;
    LinuxNapper linuxNapper;
    if (!spinning) napper = &linuxNapper;
#ifdef LUMIVEX_BENCH_QT
    // The benchmark measures the event processing, not a screen: without a display it runs on
    // Qt's offscreen platform instead of aborting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
#endif
    std::printf("Output engine benchmark (%s, %d s a run)\n", kPump, seconds);
    std::printf(
        "Pacing: %s%s\n",
        catchUp ? "catching up late points (--catch-up)" : "each point from the last one left",
        polling ? ", events in every round of the wait (--polling)" : ", exact on the clock");
    std::printf("Waits: %s\n", spinning ? "on the counter alone (--spinning)"
                                        : "napping to a guard before each deadline");
    if (idle) {
        std::printf("Idle machine (benchmark on processor %d)\n", ownCpu);
        table(clock, seconds);
    }
    if (loaded) {
        Load load;
        load.start(ownCpu);
        std::printf(
            "Loaded machine (benchmark on processor %d, a CPU-bound process on each of "
            "the %zu others)\n",
            ownCpu, load.size());
        table(clock, seconds);
    }
    std::printf("Real-time scheduling: %s\n", !realtime ? "not asked for (without --realtime)"
                                              : realTimeNotice.empty() ? "no notice"
                                                                       : realTimeNotice.c_str());
    struct Unpaced {
        bool pcb, preview;
        Result r, bare;  // with the settle delays and without them
    };
    std::vector<Unpaced> unpaced;
    for (bool pcb : {false, true})
        for (bool preview : {true, false}) {
            Unpaced u{pcb, preview, run(clock, 20000, preview, pcb, 1, true), {}};
            PortDriver::setSettleSteps(0);
            u.bare = run(clock, 20000, preview, pcb, 1, true);
            PortDriver::setSettleSteps(PortDriver::kSettleSteps);
            unpaced.push_back(u);
            std::printf(
                "unpaced %-6s preview %-3s: %.2f us a point (%.0f points/s; 50 us a point at "
                "20,000)\n",
                pcb ? "board" : "normal", preview ? "on" : "off", u.r.nsPerPoint / 1000.0,
                u.r.reached);
        }
    for (const Unpaced& u : unpaced) {
        const double settlesPerPoint = static_cast<double>(u.r.settles) / u.r.points;
        const double settleUs = (u.r.nsPerPoint - u.bare.nsPerPoint) / 1000.0;
        std::printf(
            "engine %-6s preview %-3s: %.2f us a point without the settle delays (%.1f "
            "settle delays a point at %.3f us, %.2f us)\n",
            u.pcb ? "board" : "normal", u.preview ? "on" : "off", u.bare.nsPerPoint / 1000.0,
            settlesPerPoint, settleUs / settlesPerPoint, settleUs);
    }
    for (const Unpaced& u : unpaced)
        std::printf(
            "allocations %-6s preview %-3s: %llu during output, %.4f a point (%ld points)\n",
            u.pcb ? "board" : "normal", u.preview ? "on" : "off", u.r.allocations,
            static_cast<double>(u.r.allocations) / u.r.points, u.r.points);
    return 0;
}
