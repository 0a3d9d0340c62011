#pragma once
// The whole program on simulated devices and one virtual clock, for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/sim/SimDevices.h"
#include "show/TextLines.h"

namespace lumivex::test {

// Scripted operator actions at virtual times, delivered where the program waits for the operator.
class ActionQueue : public OperatorSource {
public:
    explicit ActionQueue(SimClock& clock) : clock_(clock) {}
    void at(int64_t ms, std::function<void()> fn) { actions_.push_back({ms, std::move(fn)}); }
    bool deliverDue(int64_t nowMs) override {
        for (size_t i = 0; i < actions_.size(); ++i) {
            if (actions_[i].ms <= nowMs) {
                auto fn = std::move(actions_[i].fn);
                actions_.erase(actions_.begin() + static_cast<long>(i));
                fn();
                return true;
            }
        }
        return false;
    }
    std::optional<int64_t> nextDue() const override {
        std::optional<int64_t> best;
        for (auto& a : actions_)
            if (!best || a.ms < *best) best = a.ms;
        return best;
    }
    bool finished() const override { return actions_.empty(); }

private:
    struct Action {
        int64_t ms;
        std::function<void()> fn;
    };
    SimClock& clock_;
    std::vector<Action> actions_;
};

// The program on the simulated devices (the devices keep their names: rig.clock, rig.port, ...).
struct SimRig : SimDevices {
    ActionQueue actions{clock};
    std::unique_ptr<Application> app;

    explicit SimRig(bool startUp = true) {
        events.setOperatorSource(&actions);
        app = std::make_unique<Application>(PlatformServices{
            events, clock, port, easylase, serial, midi, player, canvas, dialogs, files, desktop});
        if (startUp) {
            app->startUp();
            // Start-up sets the master gain to 80 without a settings file; the tests check
            // coordinates as drawn, so they play at full gain.
            app->form.sb16.setPosition(100);
        }
        port.writes.clear();
        canvas.calls.clear();
    }
    TForm1& form() { return app->form; }
    OutputState& state() { return app->state; }
    ShowDocument& doc() { return app->doc; }

    // A show with the given picture lines (picture 1 first) and a standard header.
    static std::vector<std::string> showLines(const std::vector<std::string>& pictures,
                                              int pps = 150, int blankRepeats = 7,
                                              int frameDelay = 10) {
        std::vector<std::string> lines(150);
        lines[0] = std::to_string(pps);
        lines[1] = std::to_string(blankRepeats);
        lines[2] = "0";
        lines[3] = "100";
        lines[4] = "0000000000 0";
        lines[5] = std::to_string(frameDelay);
        lines[6] = lines[7] = lines[8] = "1";
        lines[9] = "0";
        lines[10] = "360";
        for (int i = 11; i < 20; ++i) lines[static_cast<size_t>(i)] = "1";
        for (size_t i = 0; i < pictures.size(); ++i) lines[21 + i] = pictures[i];
        return lines;
    }
    void loadShow(const std::vector<std::string>& pictures, int pps = 150, int blankRepeats = 7,
                  int frameDelay = 10) {
        files.files["/shows/test.mot"] =
            joinLines(showLines(pictures, pps, blankRepeats, frameDelay));
        app->guarded([&] { app->shows.LoadShowFile("/shows/test.mot"); });
        port.writes.clear();
        canvas.calls.clear();
    }
    // An operator action ms milliseconds from now.
    void after(int64_t ms, std::function<void()> fn) {
        actions.at(clock.nowMs() + ms, std::move(fn));
    }
    // Starts the output and lets it run until the scripted actions stop it.
    void startAndStopAfter(int64_t ms) {
        const int64_t t = clock.nowMs() + ms;
        actions.at(t, [this] { form().Button2.click(); });
        app->guarded([this] { form().Button1.click(); });
    }
};

}  // namespace lumivex::test
