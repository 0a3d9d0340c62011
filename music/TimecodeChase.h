#pragma once
// The Motlist chasing timecode from outside in place of the song: the show in effect at each
// position is looked up by time, so that running timecode switches at each entry's time and a
// jump (a locate, forwards or backwards) takes the show the list has at the new time. Timecode
// that stops holds the show; after the operator's hold time the output stops.
#include <cstdint>
#include <string>
#include <vector>

namespace lumivex {

struct Cue {
    int64_t ms = 0;
    std::string name;
    bool operator==(const Cue&) const = default;
};

// The Motlist's entries up to the end of the list (the first time line that begins with a
// blank, or the end of the lines). Throws ConversionError for a time line that is not a whole
// number.
std::vector<Cue> readCues(const std::vector<std::string>& lines);
// The entry in effect at a time: the last one whose time has passed (time < ms, as the song's
// following has it), or -1 before the first.
int cueAt(const std::vector<Cue>& cues, int64_t ms);

class TimecodeChase {
public:
    // Timecode counts as stopped once no position has come for this long (several frames at
    // any rate; MIDI timecode tells a position every quarter frame, LTC every frame).
    static constexpr int64_t kStoppedMs = 200;

    enum class Action { None, Switch, Dark };
    struct Step {
        Action action = Action::None;
        int cue = -1;  // the entry to switch to
        bool operator==(const Step&) const = default;
    };
    enum class State { Off, Waiting, Running, Holding, Dark };

    // "Play MP3+MOT": the list to chase; the output is stopped and nothing is shown yet.
    void arm(std::vector<Cue> cues);
    void disarm();
    bool armed() const { return state_ != State::Off; }
    // A timecode position (ms) arriving at window time nowMs.
    Step position(int64_t ms, int64_t nowMs);
    // Run regularly: timecode silent for kStoppedMs holds the show; silent for holdMs (at least
    // kStoppedMs) darkens the output, once.
    Step check(int64_t nowMs, int64_t holdMs);

    State state() const { return state_; }
    int current() const { return current_; }
    const std::vector<Cue>& cues() const { return cues_; }

private:
    std::vector<Cue> cues_;
    State state_ = State::Off;
    int current_ = -1;    // the entry on show
    bool dark_ = true;    // the output is stopped (nothing switched in yet, or held too long)
    int64_t lastAt_ = 0;  // window time of the last position
};

}  // namespace lumivex
