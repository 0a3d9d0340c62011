#pragma once
// Random and beat-driven show changes, and the direct show switch through which the Motlist,
// the live keys and MIDI notes change shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commands/ShowFiles.h"
#include "commands/ShowOperations.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/OutputEngine.h"
#include "platform/Platform.h"

namespace lumivex {

// The random picks: seed x 134775813 + 1, never seeded from the clock, so that the same file
// list gives the same picks after every start.
class RandomPicks {
public:
    // A value from 0 to n - 1 (0 when n is 0).
    int draw(int n) {
        seed = seed * 134775813u + 1u;
        return static_cast<int>((static_cast<uint64_t>(n > 0 ? n : 0) * seed) >> 32);
    }
    uint32_t seed = 0;
};

// 60 / BPM x 1000 ms, rounded half to even; nullopt for a BPM of 0, which has no interval.
std::optional<int> bpmInterval(int bpm);

class ShowSwitching {
public:
    struct Services {
        EventPump& events;
        SystemClock& clock;
        FileSystem& files;
        Desktop& desktop;
    };
    ShowSwitching(TForm1& form, OutputState& state, OutputEngine& engine, ShowOperations& shows,
                  ShowFiles& files, Services services)
        : form_(form), state_(state), engine_(engine), shows_(shows), files_(files), s_(services) {}

    void cb13Click();
    void sb14Change();
    void UpDown2Click();
    void cb31Click();
    void Timer1Timer();

    // The three callers of the direct show switch and their policies.
    // Motlist: always Stop, no existence test, no effect reset, the position timer paused;
    // afterLoad runs between the load and the Start. A Motlist that chases timecode has no
    // position timer to pause (positionTimer false).
    void motlistSwitch(const std::string& path, const std::function<void()>& afterLoad,
                       bool positionTimer = true);
    // Live key: Stop only when output runs, nothing loaded when no file is there, effects reset,
    // Start only when the output was stopped here.
    void liveKeySwitch(const std::string& path);
    // MIDI note: nothing at all when no file is there; else input paused and the file list
    // closed around the load, and the output always started.
    struct MidiHooks {
        std::function<void()> stopAndReset, resetAndStart;
    };
    void midiSwitch(const std::string& path, const MidiHooks& midi);
    // Remote control (OSC, the DMX show channel): while the output runs, as a MIDI note; while
    // it is parked the show is loaded and the output stays parked: only Start lights it.
    void remoteSwitch(const std::string& path);

    RandomPicks random;
    // Asked before a switch replaces the show: false keeps the show (the operator chose to go
    // on with it). canAsk tells whether the operator may be asked now (no show is playing);
    // otherwise the edits are kept aside and the switch goes on.
    std::function<bool(bool canAsk)> mayReplaceShow;
    // Where an outside session gives the beat: milliseconds until its next beat, which the BPM
    // show changes wait for instead of the BPM's interval; nullopt (or unset) runs them free.
    std::function<std::optional<int>()> beatDelay;

private:
    void setRandomInterval();
    bool mayReplace(bool canAsk);
    void resetEffects();
    TForm1& form_;
    OutputState& state_;
    OutputEngine& engine_;
    ShowOperations& shows_;
    ShowFiles& files_;
    Services s_;
};

}  // namespace lumivex
