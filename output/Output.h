#pragma once
// One output: a converter with its own settings: a name, whether it plays, its projection zone,
// colour calibration, scan guard and watchdog. Output 0 is the port menu's choice (the parallel
// port, the USB EasyLase or the network converter the port panel names; see choose()); the
// outputs beside it are frame converters (a network or USB DAC, the USB EasyLase, a virtual
// frame converter). Every enabled output plays the same show: the show's thread hands each of
// them every point of a pass, through the output's own beam path (BeamPath.h: zone, the masks'
// cuts, scan guard), and the pass at its end; only output 0 paces the show, none of the others
// waits for its converter.
//
// The output's watchdog watches its converter from outside the window thread: a converter that
// has begun no frame (repeats included) for the length of its frame plus the limit while it may
// be lit is hung, and is stopped; the others play on. It watches only converters that can tell
// what they play (framesPlayed()); the others have their players' own checks (hold time, no
// answer, reconnecting).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "output/BeamPath.h"
#include "output/Converter.h"
#include "output/NetworkConverter.h"
#include "output/OutputSettings.h"
#include "output/ProjectionZone.h"
#include "output/ScanGuard.h"
#include "output/Watchdog.h"

namespace lumivex {

class Output {
public:
    // An output with a converter of its own (a network, USB or virtual frame converter).
    Output(OutputSettings settings, std::string zoneKey, std::unique_ptr<NetworkConverter> owned);
    // An output on a converter the program keeps (the USB EasyLase).
    Output(OutputSettings settings, std::string zoneKey, Converter& shared);
    // The port menu's choice, output 0: no converter of its own, choose() names the one in use.
    // Its calibration and limits are the converters' own settings (the defaults here).
    explicit Output(std::string name);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const OutputSettings& settings() const { return settings_; }
    const std::string& name() const { return settings_.name; }
    bool enabled() const { return settings_.enabled; }
    // New settings (the device stays the output's): limits, calibration, name, enabled. An
    // output disabled is parked.
    void setSettings(const OutputSettings& settings);
    Converter& converter() { return *converter_; }
    const Converter& converter() const { return *converter_; }
    // The output's own network, USB or virtual frame converter; none for the USB EasyLase.
    NetworkConverter* network() { return owned_.get(); }
    const NetworkConverter* network() const { return owned_.get(); }
    const std::string& zoneKey() const { return zoneKey_; }
    void setZone(const ProjectionZone* zone) { path_.setZone(zone); }
    // Whether the output must be dark now (the blackout, another output aimed alone), asked
    // at every point and every piece of a cut move (BeamPath::setDarkness).
    void setDarkness(std::function<bool()> dark) { path_.setDarkness(std::move(dark)); }
    ScanGuard& scanGuard() { return path_.guard(); }

    // The show's thread (the show lock held), for every point of the show (x, y before any zone)
    // and the pass's end.
    void point(int x, int y, int colour, std::int64_t durationUs);
    void figurePoint(int x, int y, int blankBit, std::int64_t durationUs);
    // The pass's end, with the cut of the move from the frame's last point back to its first
    // (each piece of it takes pointUs).
    void endPass(std::int64_t pointUs);
    // The border of the output's grid, lit white, added to the pass (through the output's zone
    // and scan guard like every point): a blanked move to the top left corner, then the four
    // edges in 16 steps each.
    void border(std::int64_t pointUs);
    // Parks the output now; its guard forgets where the beam was.
    void park();
    // The scan guard and the masks' cut forget where the beam was (the output stopped).
    void forgetBeam() { path_.reset(); }

    // Any thread (the watchdog's checker, a signal handler): stops the converter.
    void emergencyPark() { converter_->emergencyPark(); }
    // A signal handler of a dying program: the converter's stop goes out now.
    void lastWord() { converter_->lastWord(); }
    // The watchdog's checker: true once when the converter is found hung (it is then stopped).
    bool checkWatchdog(std::int64_t nowMs);
    long watchdogActed() const { return acted_.load(std::memory_order_relaxed); }
    // The checker's time (its nowMs) when the watchdog last stopped the converter, or -1.
    std::int64_t watchdogActedAtMs() const { return actedAtMs_.load(std::memory_order_relaxed); }

    // What the output does, as the Outputs window and the safety panel show it: "Disabled",
    // "Playing", "Parked", "Connecting", "Takes no frames", "Reconnecting: WHY", "Failed: WHY".
    std::string stateText() const;
    // Points per second it plays at (0 while it plays nothing).
    int pointRate() const;
    // The converter refused to start (open failed); the output stays dark and says why.
    void setFailed(std::string why) { failed_ = std::move(why); }

    // The port menu's choice as output 0, whose converter is whichever the choice names now:
    // the show's thread sets it (and its zone) before each point; replays: whether that
    // converter replays its frame (the move back to the first point is then cut). The host
    // paces its points, so it has the point watchdog (Watchdog.h) as well. Its pass goes to
    // the displays' main channel, not to a tile: its owner publishes it.
    void choose(Converter& converter, bool replays) {
        converter_ = &converter;
        replays_ = replays;
        choice_ = true;
    }
    Watchdog& pointWatchdog() { return pointWatchdog_; }

private:
    OutputSettings settings_;
    std::string zoneKey_;
    std::unique_ptr<NetworkConverter> owned_;
    Converter* converter_;
    bool replays_ = true;
    bool choice_ = false;  // output 0: choose() was called
    BeamPath path_;
    Watchdog pointWatchdog_;
    std::string failed_;
    // The watchdog: its limit is read by the checker, the rest is the checker's own.
    std::atomic<std::int64_t> watchdogMs_;
    std::atomic<long> acted_{0};
    std::atomic<std::int64_t> actedAtMs_{-1};
    std::uint64_t seenPlayed_ = 0;
    std::int64_t seenAtMs_ = -1;
};

}  // namespace lumivex
