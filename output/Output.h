#pragma once
// One output beyond the port menu's choice: a frame converter (a network or USB DAC, the USB
// EasyLase, a virtual frame converter) with the operator's own settings for it: a name, whether it
// plays, its projection zone, colour calibration, scan guard and watchdog. Every enabled output
// plays the same show: the window thread hands each of them every point of a pass, through the
// output's own zone (its masks cutting the beam's lit moves, ZoneCut.h) and scan guard, and the
// pass at its end; none of them paces the show or
// waits for its converter (the port menu's choice does that).
//
// The output's watchdog watches its converter from outside the window thread: a converter that
// has begun no frame (repeats included) for the length of its frame plus the limit while it may
// be lit is hung, and is stopped; the others play on. It watches only converters that can tell
// what they play (framesPlayed()); the others have their players' own checks (hold time, no
// answer, reconnecting).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "output/Converter.h"
#include "output/NetworkConverter.h"
#include "output/OutputSettings.h"
#include "output/ProjectionZone.h"
#include "output/ScanGuard.h"
#include "output/ZoneCut.h"

namespace lumivex {

class Output {
public:
    // An output with a converter of its own (a network, USB or virtual frame converter).
    Output(OutputSettings settings, std::string zoneKey, std::unique_ptr<NetworkConverter> owned);
    // An output on a converter the program keeps (the USB EasyLase).
    Output(OutputSettings settings, std::string zoneKey, Converter& shared);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const OutputSettings& settings() const { return settings_; }
    const std::string& name() const { return settings_.name; }
    bool enabled() const { return settings_.enabled; }
    // New settings (the device stays the output's): limits, calibration, name, enabled. An
    // output disabled is parked.
    void setSettings(const OutputSettings& settings);
    Converter& converter() { return converter_; }
    const Converter& converter() const { return converter_; }
    // The output's own network, USB or virtual frame converter; none for the USB EasyLase.
    NetworkConverter* network() { return owned_.get(); }
    const NetworkConverter* network() const { return owned_.get(); }
    const std::string& zoneKey() const { return zoneKey_; }
    void setZone(const ProjectionZone* zone) { zone_ = zone; }
    ScanGuard& scanGuard() { return guard_; }

    // The window thread, for every point of the show (x, y before any zone) and the pass's end;
    // forcedDark: the program's blackout.
    void point(int x, int y, int colour, std::int64_t durationUs, bool forcedDark);
    void figurePoint(int x, int y, int blankBit, std::int64_t durationUs, bool forcedDark);
    // The pass's end, with the cut of the move from the frame's last point back to its first
    // (each piece of it takes pointUs).
    void endPass(std::int64_t pointUs, bool forcedDark);
    // The border of the output's grid, lit white, added to the pass (through the output's zone
    // and scan guard like every point): a blanked move to the top left corner, then the four
    // edges in 16 steps each.
    void border(std::int64_t pointUs, bool forcedDark);
    // Parks the output now; its guard forgets where the beam was.
    void park();

    // Any thread (the watchdog's checker, a signal handler): stops the converter.
    void emergencyPark() { converter_.emergencyPark(); }
    // A signal handler of a dying program: the converter's stop goes out now.
    void lastWord() { converter_.lastWord(); }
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

private:
    bool throughZone(int& x, int& y) const;
    // The zone when its masks cut the beam's moves (ZoneCut.h), else null.
    const ProjectionZone* cutting() const;
    // One point of a cut, through the scan guard.
    void writeCut(const ZoneCut::Point& p, std::int64_t durationUs, bool forcedDark);

    OutputSettings settings_;
    std::string zoneKey_;
    std::unique_ptr<NetworkConverter> owned_;
    Converter& converter_;
    const ProjectionZone* zone_ = nullptr;
    ScanGuard guard_;
    ZoneCut cut_;
    std::string failed_;
    // The watchdog: its limit is read by the checker, the rest is the checker's own.
    std::atomic<std::int64_t> watchdogMs_;
    std::atomic<long> acted_{0};
    std::atomic<std::int64_t> actedAtMs_{-1};
    std::uint64_t seenPlayed_ = 0;
    std::int64_t seenAtMs_ = -1;
};

}  // namespace lumivex
