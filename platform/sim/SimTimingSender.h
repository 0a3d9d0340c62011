#pragma once
// A sender of MIDI timecode and MIDI clock on the virtual clock, for tests and --simulate: it
// plays the part of a timecode master or a drum machine at the other end of the MIDI cable,
// written apart from the program's decoders so that each checks the other. Its timer (1 ms) is
// added to the event loop's timers; at each tick it sends every message that has fallen due,
// stamped with the exact time it was due.
#include <cstdint>
#include <string>

#include "platform/controls/Timer.h"
#include "platform/sim/SimMidiInput.h"
#include "platform/sim/VirtualClock.h"

namespace lumivex {

class SimTimingSender {
public:
    // Timecode labels and their rate code (0: 24, 1: 25, 2: 29.97 drop frame, 3: 30).
    struct Label {
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
    };

    SimTimingSender(SimMidiInput& midi, VirtualClock& clock) : midi_(midi), clock_(clock) {
        timer.onTimer = [this] { tick(); };
    }
    Timer timer{"SimTimingSender", 1};

    // Running timecode from a label on: quarter frames, the first now.
    void mtcRun(Label from, int rateCode);
    // The timecode stops (no more quarter frames).
    void mtcStop();
    // A full-frame message at a label; running timecode goes on from there.
    void mtcLocate(Label at, int rateCode);
    // MIDI clock at a tempo: Start (or Continue) now, then 24 pulses a beat.
    void clockRun(double bpm, bool fromStart);
    // Stop: the Stop message, no more pulses. Silence: no more pulses and no message.
    void clockStop(bool sendStop);
    void tick();

    static bool parseLabel(const std::string& text, Label& out);
    // "24", "25", "29.97" or "30" to the rate code; -1 for anything else.
    static int parseRate(const std::string& text);

private:
    void send(const uint8_t* bytes, size_t n, int64_t atNs);
    void advanceFrames(int n);
    int fps() const { return rateCode_ == 0 ? 24 : rateCode_ == 1 ? 25 : 30; }
    // Nanoseconds of quarter frame k from the start of the run.
    int64_t quarterAt(int64_t k) const;
    SimMidiInput& midi_;
    VirtualClock& clock_;
    // Timecode
    bool mtcRunning_ = false;
    int rateCode_ = 1;
    Label label_;  // the label the current run of eight quarter frames spells
    int64_t mtcStartNs_ = 0;
    int64_t quarter_ = 0;  // the next quarter frame's number in the run
    // Clock
    bool clockRunning_ = false;
    int64_t clockStartNs_ = 0;
    double pulseNs_ = 0;
    int64_t pulse_ = 0;
};

}  // namespace lumivex
