#pragma once
// Time and tempo from outside the program, each off until the operator chooses it: the
// Motlist's timecode (the song, or MIDI timecode through the MIDI input) on the MP3 tab, and
// the BPM of the beat-driven show changes (typed, MIDI clock or tap tempo) beside the BPM
// counter. Decoded input reaches the window thread through the MIDI input's queue; this module
// decodes it there and applies it from the event loop's poll, outside the delivery, since a
// show switch runs the output loop nested inside whatever calls it.
#include <cstdint>
#include <optional>
#include <string>

#include "form/TForm1.h"
#include "music/MidiTime.h"
#include "music/Motlist.h"
#include "platform/LinkSession.h"
#include "platform/LtcInput.h"
#include "platform/Platform.h"

namespace lumivex {

class SyncSources {
public:
    // The timecode sources, in the order of ComboTimecode's items.
    enum TimecodeSource { kSong = 0, kMtc = 1, kLtc = 2 };
    // The tempo sources, in the order of ComboTempo's items.
    enum TempoSource { kTyped = 0, kMidiClock = 1, kTap = 2, kLink = 3 };
    // MIDI clock silent for this long counts as lost (a pulse comes every 125 ms even at 20 BPM).
    static constexpr int64_t kClockLostMs = 1000;

    struct Services {
        MidiInput& midi;
        SystemClock& clock;
    };
    // Registers its controls in the form under their names.
    SyncSources(TForm1& form, Motlist& motlist, Services services);

    ComboBox ComboTimecode{"ComboTimecode"};
    Panel PanelTimecode{"PanelTimecode", "Song"};
    UpDown UpDownTimecodeHold{"UpDownTimecodeHold", 0, 60, 2};
    Panel PanelTimecodeHold{"PanelTimecodeHold", "Stop after 2 s"};
    ComboBox ComboTempo{"ComboTempo"};
    Button ButtonTap{"ButtonTap", "Tap"};
    Panel PanelTempo{"PanelTempo", "Typed"};
    // The checks for timecode and clock that stopped; runs while a source from outside is chosen.
    Timer TimerSync{"TimerSync", 50};

    // The audio input LTC comes from, where there is one (a real run).
    void setLtcInput(LtcInput* ltc) { ltc_ = ltc; }
    LtcInput* ltcInput() const { return ltc_; }
    // The Link session the program joins while Link is chosen, where there is one.
    void setLinkSession(LinkSession* link) { link_ = link; }
    // While Link gives the beat: milliseconds until the session's next beat, for the BPM show
    // changes' timer; nullopt otherwise (the timer runs free on the BPM).
    std::optional<int> nextBeatMs();
    void ComboTimecodeChange();
    void UpDownTimecodeHoldClick();
    void ComboTempoChange();
    void ButtonTapClick();  // also the tap key: chooses tap tempo
    void TimerSyncTimer();
    // The event loop's poll on the window thread: applies what was decoded since.
    void poll();
    // A timing message from the MIDI input (on the window thread).
    void timing(const uint8_t* bytes, size_t n, int64_t atUs);

    // What the status bar tells of the sources, in words, where there is something to tell
    // (waiting, held, stopped, lost, off); empty while all runs.
    const std::string& timecodeStatus() const { return timecodeStatus_; }
    const std::string& tempoStatus() const { return tempoStatus_; }
    const MtcDecoder& mtc() const { return mtc_; }
    // The last timecode position decoded and chased.
    const std::optional<MtcDecoder::Position>& position() const { return shown_; }
    const MidiClockTempo& midiClock() const { return clock_; }

private:
    void listen();
    void ltcFrame(const LtcInput::Frame& frame);
    bool chasing() const {
        return ComboTimecode.itemIndex() == kMtc || ComboTimecode.itemIndex() == kLtc;
    }
    void setBpm(double bpm);
    void linkCheck();
    void joinLink(bool on);
    void showTimecode();
    void showTempo();
    TForm1& form_;
    Motlist& motlist_;
    Services s_;
    MtcDecoder mtc_;
    MidiClockTempo clock_;
    TapTempo tap_;
    std::optional<MtcDecoder::Position> pending_;  // decoded, not yet chased
    std::optional<MtcDecoder::Position> shown_;    // the last position
    bool clockPending_ = false;
    bool clockStopped_ = false;
    bool clockLost_ = false;
    int64_t lastPulseAtMs_ = 0;  // window time the last pulse was taken
    bool listening_ = false;
    LtcInput* ltc_ = nullptr;
    bool ltcOpen_ = false;
    std::string ltcProblem_;  // why LTC could not be opened
    LinkSession* link_ = nullptr;
    bool linkJoined_ = false;
    bool linkPeers_ = false;    // peers seen since Link was chosen
    bool linkLost_ = false;     // all of them gone
    bool linkAligned_ = false;  // the show changes' timer put on the session's bar
    double linkBpm_ = 0;        // the session's tempo last read with peers
    std::string timecodeStatus_, tempoStatus_;
};

}  // namespace lumivex
