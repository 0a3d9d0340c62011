// Blackout latency: the real engine on the real clock and event processing plays a show through
// the virtual converter on the parallel port; at a random moment the Pause key becomes due, as a
// key press the window hands to the program, and the time until the first port write of the
// park is measured. Reports the median, the 99th percentile and the longest of many presses.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchShow.h"
#include "app/Application.h"
#include "form/VirtualKeys.h"
#include "output/VirtualConverter.h"
#include "platform/PortRouter.h"
#include "platform/RasterCanvas.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixEventLoop.h"
#include "platform/sim/SimDevices.h"

using namespace lumivex;
using Clock = std::chrono::steady_clock;

namespace {

// The port: the virtual converter, and the time of the first write once the key is down.
class TimingPort : public PortOutput {
public:
    explicit TimingPort(PortOutput& next) : next_(next) {}
    void PortOut(uint16_t port, uint8_t value) override {
        if (keyDown && !firstWrite) {
            firstWrite = Clock::now();
            firstPort = port;
            firstValue = value;
        }
        next_.PortOut(port, value);
    }
    std::string describe() const override { return "timing"; }
    bool keyDown = false;
    std::optional<Clock::time_point> firstWrite;
    uint16_t firstPort = 0;
    uint8_t firstValue = 0;

private:
    PortOutput& next_;
};

// Presses Pause at its time (the program sees it at its next round of event processing), then
// Stop a little later to end the run.
class PressPause : public OperatorSource {
public:
    PressPause(Application& app, TimingPort& port, Clock::time_point at)
        : app_(app), port_(port), at_(at) {}
    bool deliverDue(int64_t) override {
        const auto now = Clock::now();
        if (!pressed_ && now >= at_) {
            pressed_ = true;
            port_.keyDown = true;
            app_.FormKeyDown(kPause);
            return true;
        }
        return false;
    }
    std::optional<int64_t> nextDue() const override {
        if (pressed_) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(at_.time_since_epoch())
            .count();
    }
    bool finished() const override { return pressed_; }
    Clock::time_point due() const { return at_; }

private:
    Application& app_;
    TimingPort& port_;
    Clock::time_point at_;
    bool pressed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::stoi(argv[1]) : 40;
    MonotonicClock clock;
    PosixEventLoop events(clock);
    std::mt19937 random(12345);
    std::vector<double> us;
    for (int i = 0; i < presses; ++i) {
        VirtualConverter converter;
        TimingPort timing(converter);
        PortRouter router;
        router.use(&timing);
        SimDevices sim(SimDeviceOptions{.nowNs = [&] { return clock.nowNs(); }});
        RasterCanvas canvas(257, 257);
        Application app(PlatformServices{events, clock, router, sim.easylase, sim.serial, sim.midi,
                                         sim.player, canvas, sim.dialogs, sim.files, sim.desktop});
        app.startUp();
        sim.files.files["/bench.mot"] = benchShowText(1000);
        app.shows.LoadShowFile("/bench.mot");
        app.form.sb2.setPosition(1000);  // 10,000 points/s
        app.form.cb2.setChecked(true);   // the preview on, as an operator plays
        const auto at = Clock::now() + std::chrono::microseconds(100000 + random() % 200000);
        PressPause pause(app, timing, at);
        events.setOperatorSource(&pause);
        app.form.Button1.click();  // returns once the blackout has stopped the output
        events.setOperatorSource(nullptr);
        if (!timing.firstWrite || !app.converters.blackedOut()) {
            std::fprintf(stderr, "press %d: no park was written\n", i);
            return 1;
        }
        if (timing.firstPort != 956 + 2 || timing.firstValue != 1) {
            std::fprintf(stderr, "press %d: the first write was out %u %u, not the park\n", i,
                         timing.firstPort, timing.firstValue);
            return 1;
        }
        us.push_back(std::chrono::duration<double, std::micro>(*timing.firstWrite - at).count());
    }
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) { return us[static_cast<size_t>(q * (us.size() - 1))]; };
    std::printf("blackout to the first park write, %d presses at 10,000 points/s, preview on:\n",
                presses);
    std::printf("  median %.1f us, 99th percentile %.1f us, longest %.1f us\n", at(0.5), at(0.99),
                us.back());
    return 0;
}
