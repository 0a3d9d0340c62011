// Output engine benchmark: the real engine on the real clock and event processing, writing to
// the virtual converter, at several point rates, with the preview on and off, in both wirings.
// Reports the points per second reached against those set, and the cost of one point of a
// pass without pacing (settle delays and one round of event processing included).
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/Application.h"
#include "output/VirtualConverter.h"
#include "platform/PortRouter.h"
#include "platform/RasterCanvas.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixEventLoop.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/sim/SimDevices.h"
#include "show/PointRecord.h"
#include "show/TextLines.h"
#ifdef LUMIVEX_BENCH_QT
#include <QApplication>

#include "platform/qt/QtEventLoop.h"
#endif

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
        app_.form.Button2.click();
        return true;
    }
    std::optional<int64_t> nextDue() const override {
        return done_ ? std::nullopt : std::optional<int64_t>(at_);
    }
    bool finished() const override { return done_; }
    std::chrono::steady_clock::time_point stoppedAt;

private:
    Application& app_;
    int64_t at_;
    bool done_ = false;
};

struct Result {
    double reached;
    double nsPerPoint;
};

Result run(EventLoop& events, MonotonicClock& clock, int pps, bool preview, bool pcb, int seconds,
           bool unpaced) {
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

    std::string picture;
    for (int i = 0; i < 100; ++i)
        picture += encodeRecord(2 + (i % 7) * 2, (i * 37) % 256, (i * 91) % 256);
    std::vector<std::string> lines(150);
    const char* header[] = {"150", "0", "0", "100", "0000000000 0", "0", "1", "1", "1", "0", "360"};
    for (int i = 0; i < 11; ++i) lines[static_cast<size_t>(i)] = header[i];
    for (int i = 11; i < 20; ++i) lines[static_cast<size_t>(i)] = "1";
    lines[21] = picture;
    sim.files.files["/bench.mot"] = joinLines(lines);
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
    converter.onPoint = [&](const BeamPoint&) {
        if (!stopper.finished()) ++points;
        ++counted;
    };
    app.form.Button1.click();
    // Up to the press of Stop: Stop's own centring sleeps are no output time.
    const double elapsed = std::chrono::duration<double>(stopper.stoppedAt - t0).count();
    events.setOperatorSource(nullptr);
    return {points / elapsed, elapsed * 1e9 / static_cast<double>(points)};
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::stoi(argv[1]) : 3;
    MonotonicClock clock;
#ifdef LUMIVEX_BENCH_QT
    // The benchmark measures the event processing, not a screen: without a display it runs on
    // Qt's offscreen platform instead of aborting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QtEventLoop events(clock);
    const char* pump = "Qt event processing";
#else
    PosixEventLoop events(clock);
    const char* pump = "event processing without a window";
#endif
    std::printf("Output engine benchmark (%s, %d s a run)\n", pump, seconds);
    std::printf("%-8s %-7s %-10s %12s %12s %9s\n", "wiring", "preview", "PPS pos.", "set pts/s",
                "reached", "share");
    for (bool pcb : {false, true})
        for (bool preview : {true, false})
            for (int pos : {150, 1000, 2000}) {
                const Result r = run(events, clock, pos * 10, preview, pcb, seconds, false);
                std::printf("%-8s %-7s %-10d %12d %12.0f %8.2f%%\n", pcb ? "board" : "normal",
                            preview ? "on" : "off", pos, pos * 10, r.reached,
                            100.0 * r.reached / (pos * 10));
            }
    for (bool pcb : {false, true})
        for (bool preview : {true, false}) {
            const Result r = run(events, clock, 20000, preview, pcb, 1, true);
            std::printf(
                "unpaced %-6s preview %-3s: %.2f us a point (%.0f points/s; 50 us a point at "
                "20,000)\n",
                pcb ? "board" : "normal", preview ? "on" : "off", r.nsPerPoint / 1000.0, r.reached);
        }
    return 0;
}
