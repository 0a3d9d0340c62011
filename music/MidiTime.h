#pragma once
// Time and tempo from outside: MIDI timecode (quarter frames and full frames), MIDI clock
// (24 pulses a quarter note with Start, Stop and Continue) and tap tempo. Pure decoders: they
// are given each message with the time it arrived and keep no clock of their own, so that the
// same messages at the same times always give the same positions and tempos.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lumivex {

// The four frame rates of MIDI and linear timecode, in the order of their two-bit code.
enum class FrameRate { Fps24 = 0, Fps25 = 1, Fps2997Drop = 2, Fps30 = 3 };

// The frames a second a timecode label counts (30 for 29.97 drop frame).
int nominalFps(FrameRate rate);
// "24 fps", "25 fps", "29.97 fps drop", "30 fps".
const char* frameRateName(FrameRate rate);

// A timecode label.
struct Timecode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    FrameRate rate = FrameRate::Fps25;
    bool operator==(const Timecode&) const = default;
};

// Whether the label exists at its rate (a drop-frame label never names frames 0 and 1 of a
// minute that is not a tenth one).
bool validTimecode(const Timecode& tc);
// Frames since 00:00:00:00 (drop-frame labels skip their dropped numbers).
int64_t frameNumber(const Timecode& tc);
// The label of a frame number at a rate.
Timecode timecodeOfFrame(int64_t frame, FrameRate rate);
// The real time, in whole milliseconds rounded half to even, of a count of quarter frames
// (29.97 drop frame runs 1001 ms for every 30 frames).
int64_t quarterFramesToMs(int64_t quarterFrames, FrameRate rate);
// "HH:MM:SS:FF", with ";" before the frames of drop-frame timecode.
std::string formatTimecode(const Timecode& tc);

// MIDI timecode. A quarter-frame message (F1 0pppvvvv) carries one of eight nibbles of a label;
// eight in a row, piece 0 to 7, spell the label of the frame in which piece 0 was sent, so that
// piece k arrives k quarter frames after that frame began. A position is told at every quarter
// frame once a whole run has been read, at quarter-frame resolution; a full-frame SysEx
// (F0 7F dd 01 01 hh mm ss ff F7) tells a located position at once.
class MtcDecoder {
public:
    struct Position {
        int64_t quarterFrames = 0;  // since 00:00:00:00
        FrameRate rate = FrameRate::Fps25;
        bool locate = false;  // a jump: not where running timecode would be now
        int64_t ms() const { return quarterFramesToMs(quarterFrames, rate); }
        Timecode label() const { return timecodeOfFrame(quarterFrames / 4, rate); }
    };
    // How far (in quarter frames) a new label may lie from where running timecode would be and
    // still count as running on: two frames, as senders' rounding differs by less.
    static constexpr int64_t kLocateTolerance = 8;

    // The data byte of a quarter-frame message.
    std::optional<Position> quarterFrame(uint8_t data);
    // A whole SysEx message, F0 to F7; anything but a valid full frame is ignored.
    std::optional<Position> sysex(const uint8_t* bytes, size_t n);
    bool running() const { return locked_; }
    void reset();

private:
    std::array<uint8_t, 8> nibbles_{};
    int nextPiece_ = 0;  // the piece that continues the run
    int have_ = 0;       // pieces read in a row, 0 to 8
    bool locked_ = false;
    int64_t position_ = 0;
    FrameRate rate_ = FrameRate::Fps25;
};

// MIDI clock: the tempo from 24 pulses a quarter note. The pulse period is the slope of a
// straight line fitted (least squares) through the times of the last four beats' pulses (fewer
// right after a Start), which evens out the jitter of single pulses (a MIDI service stamps them
// at its own cycle, milliseconds apart) far better than the first and last alone would, and
// after four beats of a new tempo holds that tempo alone. A gap of more than kGapUs between two
// pulses starts afresh: the clock had stopped.
class MidiClockTempo {
public:
    static constexpr int kPulsesPerBeat = 24;
    static constexpr int kWindowBeats = 4;
    static constexpr int64_t kGapUs = 1'000'000;
    // A system real-time byte (F8 clock, FA start, FB continue, FC stop) arriving at atUs.
    void message(uint8_t status, int64_t atUs);
    // The beats per minute, once two pulses have come.
    std::optional<double> bpm() const { return bpm_; }
    // Start/Continue seen more recently than Stop.
    bool playing() const { return playing_; }
    // Pulses since the last Start (the song position in 24ths of a beat).
    int64_t pulses() const { return pulses_; }

private:
    static constexpr size_t kSlots = kPulsesPerBeat * kWindowBeats + 1;
    size_t last() const { return (head_ + kSlots - 1) % kSlots; }
    std::array<int64_t, kSlots> times_{};
    size_t head_ = 0;  // where the next pulse time goes
    int count_ = 0;    // pulse times held, up to kSlots
    std::optional<double> bpm_;
    bool playing_ = false;
    int64_t pulses_ = 0;
};

// Tap tempo: the beats per minute of the last four taps (three intervals); two or three taps
// give a first value at once. A pause of more than kRestartMs begins a new series.
class TapTempo {
public:
    static constexpr int64_t kRestartMs = 2000;
    void tap(int64_t atMs);
    std::optional<double> bpm() const { return bpm_; }

private:
    std::array<int64_t, 4> taps_{};
    int count_ = 0;
    std::optional<double> bpm_;
};

// An LTC frame, read whole at its end, as a position: the label's frame plus one. The rate
// follows from the frame's length in samples (24, 25 or 30 frames a second, whichever lies
// nearest; 30 with the drop-frame flag is 29.97 drop frame). nullopt for a label that cannot be.
std::optional<MtcDecoder::Position> ltcPosition(const Timecode& label, bool dropFrame,
                                                double samplesPerFrame, int sampleRate);

// A decoded tempo as the BPM counter holds it: a whole number from 1 to 155, rounded half to even.
int bpmForCounter(double bpm);

}  // namespace lumivex
