/*
 * Feeds timecode (MTC or LTC) to the Motlist and a tempo (MIDI clock, tap or Link) to the BPM
 * counter. Arriving MIDI messages and LTC frames are only decoded and noted as pending; poll later
 * takes the newest result and acts on it. TimerSync handles what no message announces: a silent
 * clock, timecode that has stopped, and changes in the Link session. Choosing another source
 * clears what the old one left behind before listen decides whether the MIDI receiver and the
 * timer are needed.
 */
#include "music/SyncSources.h"

#include <cmath>
#include <cstdio>

#include "music/LinkBeat.h"

namespace lumivex {

namespace {
std::string oneDecimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}
}  // namespace

SyncSources::SyncSources(TForm1& form, Motlist& motlist, Services services)
    : form_(form), motlist_(motlist), s_(services) {
    // The items must stay in the order of the k constants, since the sources are told apart by
    // itemIndex alone.
    ComboTimecode.setItems({"Song", "MTC", "LTC"});
    ComboTimecode.setItemIndex(kSong);
    ComboTempo.setItems({"Typed", "MIDI clock", "Tap", "Link"});
    ComboTempo.setItemIndex(kTyped);
    for (Control* c : std::initializer_list<Control*>{
             &ComboTimecode, &PanelTimecode, &UpDownTimecodeHold, &PanelTimecodeHold, &ComboTempo,
             &ButtonTap, &PanelTempo, &TimerSync})
        form_.add(*c);
}

// Call after any change of source, once linkJoined_ is up to date. MTC and MIDI clock share one
// receiver, so it is set or removed only when the need for it changes: going from one to the other
// leaves it in place.
void SyncSources::listen() {
    const bool want = ComboTimecode.itemIndex() == kMtc || ComboTempo.itemIndex() == kMidiClock;
    if (want != listening_) {
        listening_ = want;
        if (want)
            s_.midi.setTimingReceiver(
                [this](const uint8_t* bytes, size_t n, int64_t atUs) { timing(bytes, n, atUs); });
        else
            s_.midi.setTimingReceiver(nullptr);
    }
    // LTC and Link need the timer without any MIDI input; a typed or tapped tempo alone needs
    // neither.
    TimerSync.setActive(want || chasing() || linkJoined_);
}

// Positions of the old source are dropped first, so none of them can reach the list under the new
// one. Going between MTC and LTC leaves the Motlist's chase flag as it was, so a list already
// started goes on following.
void SyncSources::ComboTimecodeChange() {
    mtc_.reset();
    pending_.reset();
    shown_.reset();
    motlist_.setChaseTimecode(chasing());
    ltcProblem_.clear();
    const bool wantLtc = ComboTimecode.itemIndex() == kLtc;
    if (ltcOpen_ && !wantLtc) {
        ltc_->close();
        ltcOpen_ = false;
    }
    // A failure leaves its reason in ltcProblem_, which showTimecode puts ahead of everything else
    // about LTC. The source stays selected, and choosing it again tries to open the input again.
    if (wantLtc && !ltcOpen_) {
        if (!ltc_)
            ltcProblem_ = "no audio input here";
        else
            ltcOpen_ = ltc_->open([this](const LtcInput::Frame& f) { ltcFrame(f); }, ltcProblem_);
    }
    listen();
    showTimecode();
}

void SyncSources::UpDownTimecodeHoldClick() {
    PanelTimecodeHold.setCaption("Stop after " + std::to_string(UpDownTimecodeHold.position()) +
                                 " s");
}

// Fresh objects forget earlier pulses and taps, so the new tempo is not mixed with old timing.
// joinLink runs for every choice, as that is also how the session is left.
void SyncSources::ComboTempoChange() {
    clock_ = MidiClockTempo{};
    tap_ = TapTempo{};
    clockPending_ = clockStopped_ = clockLost_ = false;
    joinLink(ComboTempo.itemIndex() == kLink);
    listen();
    showTempo();
}

// Clearing linkBpm_ makes the session's first valid tempo count as a change, so linkCheck passes
// it on. Choosing Link while already joined resets these values but stays in the session. A
// counter at 0 offers 120 instead.
void SyncSources::joinLink(bool on) {
    linkPeers_ = linkLost_ = linkAligned_ = false;
    linkBpm_ = 0;
    if (on && link_ && !linkJoined_) {
        // Alone, the session starts at the BPM the show has.
        link_->join(form_.UpDown2.position() > 0 ? form_.UpDown2.position() : 120);
        linkJoined_ = true;
    } else if (!on && linkJoined_) {
        link_->leave();
        linkJoined_ = false;
    }
}

// An empty result sends the random changes back to the BPM's own interval.
std::optional<int> SyncSources::nextBeatMs() {
    if (!linkJoined_ || ComboTempo.itemIndex() != kLink) return std::nullopt;
    const LinkSession::State st = link_->capture(kLinkQuantum);
    return msToNextBeat(st.beat, st.bpm, false);
}

// Needs a joined session, which also guarantees that link_ is set. The counter is written only
// when the session's tempo differs from the last one taken, so a BPM typed in between stays until
// the session changes tempo. When the peers go, the BPM stays and the link counts as lost, but
// only if there had been peers before.
void SyncSources::linkCheck() {
    const LinkSession::State st = link_->capture(kLinkQuantum);
    if (st.peers > 0) {
        linkPeers_ = true;
        linkLost_ = false;
        if (st.bpm != linkBpm_ && std::isfinite(st.bpm) && st.bpm > 0) {
            linkBpm_ = st.bpm;
            setBpm(st.bpm);
        }
    } else if (linkPeers_) {
        linkLost_ = true;
    }
    // The running show changes move onto the session's next bar once; from there each change
    // takes the time to the next beat (nextBeatMs).
    if (!linkAligned_ && form_.Timer1.active() && form_.cb31.checked()) {
        // Without a time to the next bar the flag stays down, and the next tick tries again.
        if (auto ms = msToNextBeat(st.beat, st.bpm, true)) {
            form_.Timer1.setInterval(*ms);
            form_.Timer1.start();
            linkAligned_ = true;
        }
    } else if (!form_.Timer1.active() || !form_.cb31.checked()) {
        // Once the changes stop or leave the BPM, their next start has to find the bar again.
        linkAligned_ = false;
    }
    showTempo();
}

void SyncSources::ButtonTapClick() {
    if (ComboTempo.itemIndex() != kTap) ComboTempo.setItemIndex(kTap);
    tap_.tap(s_.clock.nowMs());
    // Until the taps give a BPM, the counter keeps its value.
    if (auto bpm = tap_.bpm()) setBpm(*bpm);
    showTempo();
}

// Takes one MIDI message and only notes what it means; the form and the Motlist wait for poll. The
// first byte decides: F1 is an MTC quarter frame with one data byte, F0 a system exclusive message
// that may carry a full position, and F8, FA, FB and FC are clock pulse, start, continue and stop.
void SyncSources::timing(const uint8_t* bytes, size_t n, int64_t atUs) {
    if (!bytes || n == 0) return;
    const uint8_t status = bytes[0];
    if (ComboTimecode.itemIndex() == kMtc) {
        std::optional<MtcDecoder::Position> p;
        if (status == 0xF1 && n == 2)
            p = mtc_.quarterFrame(bytes[1]);
        else if (status == 0xF0)
            p = mtc_.sysex(bytes, n);
        if (p) {
            // A locate stays a locate even when running positions follow before the chase.
            const bool locate = p->locate || (pending_ && pending_->locate);
            // A newer position replaces one not yet taken, so the chase gets the latest and not a
            // backlog.
            pending_ = p;
            pending_->locate = locate;
        }
    }
    if (ComboTempo.itemIndex() == kMidiClock && n == 1 &&
        (status == 0xF8 || status == 0xFA || status == 0xFB || status == 0xFC)) {
        clock_.message(status, atUs);
        clockPending_ = true;
        if (status == 0xF8) {
            // Stamped with the window clock and not atUs, because TimerSyncTimer compares it with
            // nowMs.
            lastPulseAtMs_ = s_.clock.nowMs();
            clockLost_ = false;
            // A pulse also ends the stopped state, so a clock that keeps ticking after a stop
            // message shows as running.
            clockStopped_ = false;
        } else {
            clockStopped_ = status == 0xFC;
        }
    }
}

// A frame that arrives after another source was chosen is dropped, and one that gives no position
// leaves the pending one in place.
void SyncSources::ltcFrame(const LtcInput::Frame& f) {
    if (ComboTimecode.itemIndex() != kLtc) return;
    if (auto p = ltcPosition(Timecode{f.hours, f.minutes, f.seconds, f.frames, FrameRate::Fps25},
                             f.dropFrame, f.samplesPerFrame, f.sampleRate))
        pending_ = p;
}

void SyncSources::poll() {
    if (clockPending_) {
        // Lowered before the work, so a message that comes during it is kept for the next poll.
        clockPending_ = false;
        if (clock_.playing() || !clockStopped_)
            if (auto bpm = clock_.bpm()) setBpm(*bpm);
        showTempo();
    }
    if (pending_) {
        const MtcDecoder::Position p = *pending_;
        // Emptied before the chase is called: loading a show processes events, and a position
        // arriving then must neither be wiped afterwards nor find this one still waiting.
        pending_.reset();
        shown_ = p;
        showTimecode();
        // May switch the show, which runs the output loop: everything above is done first.
        motlist_.chasePosition(p.ms(), s_.clock.nowMs());
    }
}

void SyncSources::TimerSyncTimer() {
    const int64_t now = s_.clock.nowMs();
    if (linkJoined_ && ComboTempo.itemIndex() == kLink) linkCheck();
    // Loss needs a clock that had already given a BPM and was not stopped by a message; a
    // deliberate stop is not a loss. The flag lets the display change once and not on every tick.
    if (ComboTempo.itemIndex() == kMidiClock && clock_.bpm() && !clockLost_ && !clockStopped_ &&
        now - lastPulseAtMs_ > kClockLostMs) {
        clockLost_ = true;
        showTempo();
    }
    if (chasing()) {
        showTimecode();
        // The hold is set in seconds: 3 becomes 3000 ms.
        motlist_.chaseCheck(now, int64_t{UpDownTimecodeHold.position()} * 1000);
        // Shown again because the check may just have moved the chase to held or dark.
        showTimecode();
    }
}

void SyncSources::setBpm(double bpm) {
    // The counter runs the BPM display's handler when its value changes; the random timer takes
    // the new BPM at its next tick, as with a typed one.
    form_.UpDown2.setPosition(bpmForCounter(bpm));
}

// The first case that fits wins: song, LTC problem, no position yet, then the running label. Held
// and stopped appear only while the Motlist follows; otherwise the last label stays on the panel.
// The status text stays empty when there is nothing to report.
void SyncSources::showTimecode() {
    std::string panel, status;
    if (!chasing()) {
        panel = "Song";
    } else {
        const std::string source = ComboTimecode.itemIndex() == kMtc ? "MTC" : "LTC";
        if (!ltcProblem_.empty()) {
            panel = "LTC off";
            status = "LTC is off: " + ltcProblem_;
        } else if (!shown_) {
            panel = source + ": waiting";
            status = source + ": waiting for timecode" +
                     (source == "LTC" && ltc_ ? " on " + ltc_->portName() : std::string());
        } else {
            const std::string label = formatTimecode(shown_->label());
            panel = source + " " + frameRateName(shown_->rate) + " " + label;
            if (motlist_.chaseTimecode() && motlist_.following) {
                switch (motlist_.chase().state()) {
                    case TimecodeChase::State::Holding:
                        panel = source + " held " + label;
                        status = source + " stopped at " + label + ": the show is held";
                        break;
                    case TimecodeChase::State::Dark:
                        panel = source + " stopped " + label;
                        status = source + " stopped at " + label + ": the output is stopped";
                        break;
                    default:
                        break;
                }
            }
        }
    }
    timecodeStatus_ = status;
    PanelTimecode.setCaption(panel);
}

// The missing BPM is tested first, so the last clock branch can rely on having one. Lost and
// stopped show the counter's BPM, which is what the show goes on using, while a running clock
// shows its measured value to one decimal, 124.94 as 124.9. A typed tempo falls to the default and
// keeps the starting texts.
void SyncSources::showTempo() {
    const std::string bpm = std::to_string(form_.UpDown2.position());
    std::string panel = "Typed", status;
    switch (ComboTempo.itemIndex()) {
        case kMidiClock:
            if (!clock_.bpm()) {
                panel = "Clock: waiting";
                status = "MIDI clock: waiting for the clock";
            } else if (clockLost_) {
                panel = "Clock lost: " + bpm;
                status = "MIDI clock lost: the BPM stays " + bpm;
            } else if (clockStopped_) {
                panel = "Clock stopped: " + bpm;
                status = "MIDI clock stopped: the BPM stays " + bpm;
            } else {
                panel = "Clock " + oneDecimal(*clock_.bpm());
            }
            break;
        case kLink:
            if (!link_) {
                panel = "Link off";
                status = "Link is off: no network session here";
            } else if (linkLost_) {
                panel = "Link lost: " + bpm;
                status = "Link session lost: the BPM stays " + bpm;
            } else if (!linkPeers_) {
                panel = "Link: waiting";
                status = "Link: waiting for other programs in the session";
            } else {
                panel = "Link " + oneDecimal(linkBpm_);
            }
            break;
        case kTap:
            panel = tap_.bpm() ? "Tap " + oneDecimal(*tap_.bpm()) : "Tap: tap on";
            break;
        default:
            break;
    }
    tempoStatus_ = status;
    PanelTempo.setCaption(panel);
}

}  // namespace lumivex
