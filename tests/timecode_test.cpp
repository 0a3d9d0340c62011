// Time and tempo from outside: the timecode arithmetic, the MIDI timecode and clock decoders,
// tap tempo, the Motlist's chase of timecode, and the whole program chasing a simulated MIDI
// timecode master and following a simulated MIDI clock, all on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SimRig.h"
#include "form/VirtualKeys.h"
#include "music/MidiTime.h"
#include "music/TimecodeChase.h"
#include "platform/sim/SimTimingSender.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
Timecode tc(int h, int m, int s, int f, FrameRate r) { return Timecode{h, m, s, f, r}; }

// The eight quarter-frame data bytes that spell a label, written out here from the MIDI
// timecode layout (piece in bits 4-6, nibble in bits 0-3; piece 7 carries the rate).
std::array<uint8_t, 8> spell(const Timecode& t) {
    const int r = static_cast<int>(t.rate);
    const int nib[8] = {t.frames & 15,  t.frames >> 4,  t.seconds & 15, t.seconds >> 4,
                        t.minutes & 15, t.minutes >> 4, t.hours & 15,   (t.hours >> 4) | (r << 1)};
    std::array<uint8_t, 8> out{};
    for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(i << 4 | nib[i]);
    return out;
}

std::array<uint8_t, 10> fullFrame(const Timecode& t) {
    return {0xF0,
            0x7F,
            0x7F,
            0x01,
            0x01,
            static_cast<uint8_t>(static_cast<int>(t.rate) << 5 | t.hours),
            static_cast<uint8_t>(t.minutes),
            static_cast<uint8_t>(t.seconds),
            static_cast<uint8_t>(t.frames),
            0xF7};
}
}  // namespace

TEST(Timecode, FrameNumbersLabelsAndMilliseconds) {
    struct Case {
        Timecode label;
        int64_t frame;
        int64_t ms;  // of the frame's start
        const char* text;
    } cases[] = {
        {tc(0, 0, 0, 0, FrameRate::Fps25), 0, 0, "00:00:00:00"},
        {tc(0, 0, 1, 5, FrameRate::Fps25), 30, 1200, "00:00:01:05"},
        {tc(1, 0, 0, 0, FrameRate::Fps24), 86400, 3600000, "01:00:00:00"},
        {tc(0, 0, 0, 29, FrameRate::Fps30), 29, 967, "00:00:00:29"},  // 966.67
        // Drop frame: 00:01:00;02 follows 00:00:59;29; the tenth minute keeps its frames 0 and 1.
        {tc(0, 0, 59, 29, FrameRate::Fps2997Drop), 1799, 60027, "00:00:59;29"},  // 60026.63
        {tc(0, 1, 0, 2, FrameRate::Fps2997Drop), 1800, 60060, "00:01:00;02"},
        {tc(0, 10, 0, 0, FrameRate::Fps2997Drop), 17982, 599999, "00:10:00;00"},         // 599999.4
        {tc(0, 11, 0, 2, FrameRate::Fps2997Drop), 17982 + 1800, 660059, "00:11:00;02"},  // .4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(validTimecode(c.label));
        EXPECT_EQ(frameNumber(c.label), c.frame);
        EXPECT_EQ(timecodeOfFrame(c.frame, c.label.rate), c.label);
        EXPECT_EQ(quarterFramesToMs(4 * c.frame, c.label.rate), c.ms);
        EXPECT_EQ(formatTimecode(c.label), c.text);
    }
    // Labels that do not exist.
    EXPECT_FALSE(validTimecode(tc(0, 1, 0, 0, FrameRate::Fps2997Drop)));
    EXPECT_FALSE(validTimecode(tc(0, 0, 0, 25, FrameRate::Fps25)));
    EXPECT_FALSE(validTimecode(tc(24, 0, 0, 0, FrameRate::Fps30)));
    // A quarter frame at 25 fps is 10 ms; half milliseconds round to even (24 fps: 10.4166...).
    EXPECT_EQ(quarterFramesToMs(1, FrameRate::Fps25), 10);
    EXPECT_EQ(quarterFramesToMs(1, FrameRate::Fps24), 10);
    EXPECT_EQ(quarterFramesToMs(12, FrameRate::Fps24), 125);  // 125 exactly
    EXPECT_EQ(quarterFramesToMs(3, FrameRate::Fps30), 25);    // 25 exactly
    EXPECT_EQ(quarterFramesToMs(1, FrameRate::Fps30), 8);     // 8.33
}

// Quarter frames, fed as a sender sends them, give the position at every quarter frame once a
// whole run has been read; a jump is told as a locate; broken runs and bad labels give nothing.
TEST(MtcDecoder, QuarterFramesFullFramesAndBrokenRuns) {
    for (FrameRate rate :
         {FrameRate::Fps24, FrameRate::Fps25, FrameRate::Fps2997Drop, FrameRate::Fps30}) {
        SCOPED_TRACE(frameRateName(rate));
        MtcDecoder d;
        const Timecode start = timecodeOfFrame(frameNumber(tc(0, 0, 59, 20, rate)), rate);
        const int64_t f0 = frameNumber(start);
        std::vector<std::optional<MtcDecoder::Position>> got;
        // Four runs of eight quarter frames: frames f0, f0+2, f0+4, f0+6 (across a minute).
        for (int run = 0; run < 4; ++run)
            for (uint8_t b : spell(timecodeOfFrame(f0 + 2 * run, rate)))
                got.push_back(d.quarterFrame(b));
        for (size_t i = 0; i < 7; ++i) EXPECT_FALSE(got[i]) << "before a whole run, at " << i;
        ASSERT_TRUE(got[7]);
        EXPECT_EQ(got[7]->quarterFrames, 4 * f0 + 7);
        EXPECT_TRUE(got[7]->locate);
        EXPECT_EQ(got[7]->rate, rate);
        for (size_t i = 8; i < got.size(); ++i) {
            ASSERT_TRUE(got[i]) << i;
            EXPECT_EQ(got[i]->quarterFrames, 4 * f0 + static_cast<int64_t>(i)) << i;
            EXPECT_FALSE(got[i]->locate) << i;
        }
        EXPECT_EQ(got.back()->label(), timecodeOfFrame(f0 + 7, rate));
    }

    struct Step {
        const char* what;
        std::vector<uint8_t> qf;      // quarter-frame bytes fed
        std::optional<int64_t> last;  // position after the last one
        bool locate;
    };
    const Timecode t10 = tc(0, 0, 10, 0, FrameRate::Fps25);  // frame 250
    const auto run = [](const Timecode& t) {
        const auto s = spell(t);
        return std::vector<uint8_t>(s.begin(), s.end());
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto missing = [&](const Timecode& t, size_t drop) {
        auto r = run(t);
        r.erase(r.begin() + static_cast<long>(drop));
        return r;
    };
    const Step steps[] = {
        {"a run locks", run(t10), 4 * 250 + 7, true},
        {"the next runs on", join(run(t10), run(tc(0, 0, 10, 2, FrameRate::Fps25))), 4 * 252 + 7,
         false},
        {"a piece lost breaks the run",
         join(run(t10), missing(tc(0, 0, 10, 2, FrameRate::Fps25), 3)), std::nullopt, false},
        {"a whole run after a break locks again",
         join(join(run(t10), missing(tc(0, 0, 10, 2, FrameRate::Fps25), 3)),
              run(tc(0, 0, 10, 6, FrameRate::Fps25))),
         4 * 256 + 7, true},
        {"a jump of more than two frames is a locate",
         join(run(t10), run(tc(0, 0, 20, 0, FrameRate::Fps25))), 4 * 500 + 7, true},
        {"a dropped label gives nothing", run(tc(0, 1, 0, 0, FrameRate::Fps2997Drop)), std::nullopt,
         false},
        {"frame 25 at 25 fps", run(tc(0, 0, 10, 25, FrameRate::Fps25)), std::nullopt, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        MtcDecoder d;
        std::optional<MtcDecoder::Position> p;
        for (uint8_t b : s.qf) p = d.quarterFrame(b);
        ASSERT_EQ(p.has_value(), s.last.has_value());
        if (p) {
            EXPECT_EQ(p->quarterFrames, *s.last);
            EXPECT_EQ(p->locate, s.locate);
        }
    }

    // Full frames: a valid one locates at once; anything else is ignored.
    MtcDecoder d;
    auto ff = fullFrame(tc(1, 2, 3, 4, FrameRate::Fps30));
    auto p = d.sysex(ff.data(), ff.size());
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->locate);
    EXPECT_EQ(p->label(), tc(1, 2, 3, 4, FrameRate::Fps30));
    EXPECT_FALSE(d.running());
    const auto bad = [&](size_t i, uint8_t v) {
        auto b = ff;
        b[i] = v;
        return !d.sysex(b.data(), b.size());
    };
    EXPECT_TRUE(bad(1, 0x7E));  // not real-time universal
    EXPECT_TRUE(bad(4, 0x02));  // a user-bits message
    EXPECT_TRUE(bad(8, 30));    // frame 30 at 30 fps
    EXPECT_TRUE(bad(9, 0x00));  // not ended
    EXPECT_TRUE(bad(7, 0x80));  // a status byte inside
    EXPECT_FALSE(d.sysex(ff.data(), 9));
    EXPECT_FALSE(d.sysex(nullptr, 10));
}

// The tempo of 24 pulses a beat, sent with a jitter of up to 2 ms a pulse, lies within 0.5 BPM
// of the sender's after four beats; a change of tempo is followed within four beats; Stop keeps
// the tempo; a gap starts afresh.
TEST(MidiClockTempo, FollowsTheSenderWithinHalfABpmAfterFourBeats) {
    struct Case {
        double from, to;  // the tempo, and the tempo it changes to after 8 beats
    } cases[] = {{120, 120}, {60, 60},   {128.5, 128.5}, {155, 155},
                 {200, 200}, {120, 140}, {140, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        MidiClockTempo m;
        m.message(0xFA, 0);
        uint32_t seed = 12345;
        double t = 0;
        const auto beats = [&](double bpm, int n) {
            const double pulseUs = 60e6 / (bpm * 24);
            for (int i = 0; i < 24 * n; ++i) {
                t += pulseUs;
                seed = seed * 1103515245u + 12345u;
                const double jitter =
                    (static_cast<double>(seed >> 16 & 0xFFFF) / 65535.0 - 0.5) * 4000;
                m.message(0xF8, static_cast<int64_t>(std::llround(t + jitter)));
            }
        };
        beats(c.from, 8);
        ASSERT_TRUE(m.bpm());
        EXPECT_NEAR(*m.bpm(), c.from, 0.5);
        beats(c.to, 4);
        EXPECT_NEAR(*m.bpm(), c.to, 0.5);
        EXPECT_EQ(m.pulses(), 24 * 12);
        m.message(0xFC, static_cast<int64_t>(t));
        EXPECT_FALSE(m.playing());
        EXPECT_NEAR(*m.bpm(), c.to, 0.5);
    }
    // After a gap of more than a second the first pulses give the new tempo, not the gap's.
    MidiClockTempo m;
    for (int i = 0; i < 48; ++i) m.message(0xF8, i * 20833);             // 120 BPM
    for (int i = 0; i < 3; ++i) m.message(0xF8, 5'000'000 + i * 25000);  // 100 BPM
    EXPECT_NEAR(*m.bpm(), 100, 0.01);
}

TEST(TapTempo, TheLastFourTaps) {
    struct Case {
        const char* what;
        std::vector<int64_t> taps;
        std::optional<double> bpm;
    } cases[] = {
        {"one tap is no tempo", {1000}, std::nullopt},
        {"two taps", {1000, 1500}, 120},
        {"four taps", {0, 500, 1000, 1500}, 120},
        {"the last four of six", {0, 1000, 2000, 2400, 2800, 3200}, 150},
        {"uneven taps average", {0, 400, 1000, 1500}, 120},
        {"a pause begins a new series", {0, 500, 1000, 4000, 4600}, 100},
        {"taps at the same time start afresh", {0, 500, 500, 1100}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TapTempo t;
        for (int64_t at : c.taps) t.tap(at);
        ASSERT_EQ(t.bpm().has_value(), c.bpm.has_value());
        if (c.bpm) {
            EXPECT_NEAR(*t.bpm(), *c.bpm, 1e-9);
        }
    }
    struct Rounding {
        double bpm;
        int counter;
    } rounding[] = {{120.5, 120}, {121.5, 122}, {0.2, 1}, {200, 155}, {154.49, 154}};
    for (const Rounding& r : rounding) EXPECT_EQ(bpmForCounter(r.bpm), r.counter) << r.bpm;
}

// The chase on a list of three entries: each position is looked up by time.
TEST(TimecodeChase, SwitchesLocatesHoldsAndDarkens) {
    using A = TimecodeChase::Action;
    const std::vector<std::string> lines = {"1000", "a.mot", "2000", "b.mot",
                                            "3000", "c.mot", " ",    " "};
    const std::vector<Cue> cues = readCues(lines);
    ASSERT_EQ(cues, (std::vector<Cue>{{1000, "a.mot"}, {2000, "b.mot"}, {3000, "c.mot"}}));
    EXPECT_EQ(cueAt(cues, 1000), -1);
    EXPECT_EQ(cueAt(cues, 1001), 0);
    EXPECT_EQ(cueAt(cues, 99999), 2);

    struct Event {
        const char* what;
        int64_t now;                      // window time
        std::optional<int64_t> position;  // a position, or (nullopt) a check
        TimecodeChase::Step step;
        TimecodeChase::State state;
    };
    const int64_t hold = 2000;
    const Event events[] = {
        {"before the first entry nothing is shown", 0, 500, {}, TimecodeChase::State::Running},
        {"at the entry's time not yet", 10, 1000, {}, TimecodeChase::State::Running},
        {"just past it, the first show", 20, 1010, {A::Switch, 0}, TimecodeChase::State::Running},
        {"running on", 30, 1500, {}, TimecodeChase::State::Running},
        {"a check while running", 100, std::nullopt, {}, TimecodeChase::State::Running},
        {"the second", 110, 2010, {A::Switch, 1}, TimecodeChase::State::Running},
        {"a locate forward", 120, 5000, {A::Switch, 2}, TimecodeChase::State::Running},
        {"a locate back", 130, 1200, {A::Switch, 0}, TimecodeChase::State::Running},
        {"silent a moment: still running", 300, std::nullopt, {}, TimecodeChase::State::Running},
        {"silent long enough: held", 340, std::nullopt, {}, TimecodeChase::State::Holding},
        {"held until the hold time", 2129, std::nullopt, {}, TimecodeChase::State::Holding},
        {"then dark", 2130, std::nullopt, {A::Dark, -1}, TimecodeChase::State::Dark},
        {"once", 3000, std::nullopt, {}, TimecodeChase::State::Dark},
        {"timecode again brings the show back",
         3010,
         1300,
         {A::Switch, 0},
         TimecodeChase::State::Running},
        {"a locate before the first entry darkens",
         3020,
         100,
         {A::Dark, -1},
         TimecodeChase::State::Running},
        {"and again a show", 3030, 2500, {A::Switch, 1}, TimecodeChase::State::Running},
    };
    TimecodeChase chase;
    EXPECT_EQ(chase.position(5000, 0), TimecodeChase::Step{}) << "an unarmed chase does nothing";
    chase.arm(cues);
    for (const Event& e : events) {
        SCOPED_TRACE(e.what);
        const auto step =
            e.position ? chase.position(*e.position, e.now) : chase.check(e.now, hold);
        EXPECT_EQ(step.action, e.step.action);
        EXPECT_EQ(step.cue, e.step.cue);
        EXPECT_EQ(chase.state(), e.state);
    }
    EXPECT_THROW(readCues({"12x", "a.mot"}), ConversionError);
    EXPECT_TRUE(readCues({" ", " "}).empty());
}

namespace {
// The program with shows a, b and c (X 10, 20, 30) and the simulated timecode master and clock.
struct ChaseRig : SimRig {
    SimTimingSender sender{midi, vclock};
    ChaseRig() {
        for (auto [name, x] : {std::pair<const char*, int>{"a", 10}, {"b", 20}, {"c", 30}})
            files.files[std::string("/shows/") + name + ".mot"] =
                joinLines(showLines({encodeRecord(2, x, x)}, 150, 0, 10));
        form().FileListBox1.setFolder("/shows");
        events.timers().add(sender.timer);
        app->midiNotes.FormShow();  // opens the MIDI input
        form().sb16.setPosition(100);
    }
    SyncSources& sync() { return app->sync; }
    int showing() { return state().running ? state().x : -1; }
};
}  // namespace

// The whole program chases MIDI timecode: each show comes within one frame of its entry's
// time (measured on the timecode itself), a locate takes the show of the new time, and stopped
// timecode holds the show, then stops the output after the hold time.
TEST(SyncSources, TheMotlistChasesMidiTimecode) {
    ChaseRig rig;
    ASSERT_TRUE(rig.midi.isStarted()) << "the MIDI input did not open";
    auto& m = rig.form().Memo4;
    const std::pair<const char*, const char*> entries[] = {
        {"1000", "a.mot"}, {"2000", "b.mot"}, {"3000", "c.mot"}};
    for (int i = 0; i < 3; ++i) {
        m.set(2 * i, entries[i].first);
        m.set(2 * i + 1, entries[i].second);
    }
    rig.sync().ComboTimecode.setItemIndex(SyncSources::kMtc);
    rig.form().Button17.click();  // arms the chase: no song needed
    ASSERT_TRUE(rig.app->motlist.following);

    // Each change of show the chase makes, with the timecode decoded at that moment.
    std::vector<std::pair<int, int64_t>> changes;
    int last = -1;
    rig.events.addPoller([&] {
        const int now = rig.app->motlist.chase().current();
        if (now != last && rig.sync().position())
            changes.push_back({now, rig.sync().position()->ms()});
        last = now;
    });
    std::vector<std::string> panels;
    rig.after(0, [&] { rig.sender.mtcRun({0, 0, 0, 0}, 1); });
    rig.after(3450, [&] { rig.sender.mtcLocate({0, 0, 1, 5}, 1); });  // 1.2 s: show a
    rig.after(3805, [&] { panels.push_back(rig.sync().PanelTimecode.caption()); });
    rig.after(4000, [&] { rig.sender.mtcStop(); });
    rig.after(4405, [&] { panels.push_back(rig.sync().PanelTimecode.caption()); });
    rig.after(5905, [&] { panels.push_back(rig.sync().PanelTimecode.caption()); });
    rig.after(6200, [&] {
        panels.push_back(rig.sync().PanelTimecode.caption());
        rig.events.quit();
    });
    std::vector<int> seen;
    // The show on the laser 105 ms after each half second (a show's first point comes some
    // tens of milliseconds after its switch at the rig's low point rate).
    for (int t = 500; t <= 6000; t += 500)
        rig.after(t + 105, [&] { seen.push_back(rig.showing()); });
    rig.events.run();
    // Nothing at first; a from timecode 1010 (1000 is not past the first entry), b, c; the
    // locate at 3.45 s goes back to 1.2 s and a; timecode runs on to 1.75 s and stops at 4.0 s:
    // the show is held, and the output stops 2 s (the hold time) after the last frame.
    EXPECT_EQ(seen, (std::vector<int>{-1, 10, 10, 20, 20, 30, 10, 10, 10, 10, 10, -1}));
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels[0], "MTC 25 fps 00:00:01:13");  // 1.2 s + 355 ms: quarter frame 155
    EXPECT_EQ(panels[1], "MTC held 00:00:01:18");
    EXPECT_EQ(panels[2], "MTC held 00:00:01:18");
    EXPECT_EQ(panels[3], "MTC stopped 00:00:01:18");
    EXPECT_EQ(rig.sync().timecodeStatus(), "MTC stopped at 00:00:01:18: the output is stopped");
    // Each show was switched to within one frame (40 ms) past its entry's time, measured on
    // the timecode itself; the locate's show at the located time.
    const std::pair<int, int64_t> cueOf[] = {{0, 1000}, {1, 2000}, {2, 3000}, {0, 1200}};
    ASSERT_EQ(changes.size(), std::size(cueOf));
    for (size_t i = 0; i < std::size(cueOf); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].first, cueOf[i].first);
        EXPECT_GE(changes[i].second, cueOf[i].second + (i == 3 ? 0 : 1));
        EXPECT_LE(changes[i].second, cueOf[i].second + 40);
    }
}

// The BPM follows a MIDI clock (within half a BPM after four beats, on the counter's whole
// numbers), keeps its value when the clock stops or falls silent and says so; tap tempo follows
// the last four taps of F9; each source acts only while chosen.
TEST(SyncSources, TheBpmFollowsMidiClockAndTaps) {
    ChaseRig rig;
    TForm1& f = rig.form();
    const int typed = f.UpDown2.position();
    struct Step {
        const char* what;
        std::function<void()> act;
        int64_t waitMs;
        int bpm;
        const char* panel;
    } steps[] = {
        {"a clock before the source is chosen does nothing",
         [&] { rig.sender.clockRun(100, true); }, 3000, typed, "Typed"},
        {"chosen, the clock sets the BPM", [&] { rig.sync().ComboTempo.setItemIndex(1); }, 2000,
         100, "Clock 100.0"},
        {"a new tempo is followed", [&] { rig.sender.clockRun(128.4, false); }, 60000 * 4 / 128,
         128, "Clock 128.4"},
        {"Stop keeps the BPM", [&] { rig.sender.clockStop(true); }, 3000, 128,
         "Clock stopped: 128"},
        {"the clock again", [&] { rig.sender.clockRun(90, false); }, 3000, 90, "Clock 90.0"},
        {"silence is a loss, the BPM stays", [&] { rig.sender.clockStop(false); }, 1500, 90,
         "Clock lost: 90"},
        {"four taps of F9 choose tap tempo",
         [&] {
             for (int i = 0; i < 4; ++i) rig.after(400 * i, [&] { rig.app->FormKeyDown(kF9); });
         },
         2000, 150, "Tap 150.0"},
        {"back to typed: the clock is not heard",
         [&] {
             rig.sync().ComboTempo.setItemIndex(0);
             rig.sender.clockRun(60, true);
         },
         3000, 150, "Typed"},
    };
    int64_t at = 0;
    std::vector<std::pair<int, std::string>> seen;
    for (const Step& s : steps) {
        rig.after(at, [&s] { s.act(); });
        at += s.waitMs;
        rig.after(at, [&] {
            seen.push_back({f.UpDown2.position(), rig.sync().PanelTempo.caption()});
        });
    }
    rig.after(at + 1, [&] { rig.events.quit(); });
    rig.events.run();
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        EXPECT_EQ(seen[i].first, steps[i].bpm);
        EXPECT_EQ(seen[i].second, steps[i].panel);
        EXPECT_EQ(f.Panel28.caption(), std::to_string(f.UpDown2.position()));
    }
}

namespace {
// LTC frames handed in by the test, as the audio input would hand them.
struct FakeLtc : LtcInput {
    Receiver receiver;
    bool opens = true;
    bool open(Receiver r, std::string& why) override {
        if (!opens) {
            why = "LTC needs a JACK server, and none runs.";
            return false;
        }
        receiver = std::move(r);
        return true;
    }
    void close() override { receiver = nullptr; }
    void deliverQueued() override {}
    std::string portName() const override { return "Lumivex LTC:ltc in"; }
};
}  // namespace

// LTC plays the part of MIDI timecode: frames at 30 fps (1600 samples at 48 kHz) switch the
// shows; an input that cannot open says why.
TEST(SyncSources, TheMotlistChasesLtc) {
    ChaseRig rig;
    FakeLtc ltc;
    rig.sync().setLtcInput(&ltc);
    auto& m = rig.form().Memo4;
    m.set(0, "1000");
    m.set(1, "a.mot");
    m.set(2, "2000");
    m.set(3, "b.mot");
    rig.sync().ComboTimecode.setItemIndex(SyncSources::kLtc);
    EXPECT_EQ(rig.sync().PanelTimecode.caption(), "LTC: waiting");
    EXPECT_EQ(rig.sync().timecodeStatus(), "LTC: waiting for timecode on Lumivex LTC:ltc in");
    ASSERT_TRUE(ltc.receiver);
    rig.form().Button17.click();
    std::vector<int> seen;
    for (int frame = 0; frame < 75; ++frame)  // 2.5 s at 30 fps
        rig.after(frame * 1000 / 30, [&, frame] {
            ltc.receiver({0, 0, frame / 30, frame % 30, false, 1600, 48000});
            if (frame % 15 == 14) rig.after(5, [&] { seen.push_back(rig.showing()); });
        });
    std::string panel;
    rig.after(2600, [&] {
        panel = rig.sync().PanelTimecode.caption();
        rig.events.quit();
    });
    rig.events.run();
    // Every half second (frame 14, 29, ...): the position is the end of the frame read.
    EXPECT_EQ(seen, (std::vector<int>{-1, -1, 10, 10, 20}));
    EXPECT_EQ(panel, "LTC 30 fps 00:00:02:15");

    ltc.opens = false;
    rig.sync().ComboTimecode.setItemIndex(SyncSources::kSong);
    EXPECT_FALSE(ltc.receiver) << "LTC is closed once another source is chosen";
    rig.sync().ComboTimecode.setItemIndex(SyncSources::kLtc);
    EXPECT_EQ(rig.sync().PanelTimecode.caption(), "LTC off");
    EXPECT_EQ(rig.sync().timecodeStatus(), "LTC is off: LTC needs a JACK server, and none runs.");
}

// Whatever arrives on the wire, the decoders tell only positions of labels that exist and
// tempos that are finite and positive.
TEST(MtcDecoder, AnyBytesGiveOnlyRealPositions) {
    MtcDecoder d;
    MidiClockTempo clock;
    uint32_t seed = 7;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    int told = 0;
    int64_t at = 0;
    int nibble[8] = {};
    for (int i = 0; i < 200000; ++i) {
        // Mostly well-formed pieces in order with a random nibble, sometimes anything at all.
        const uint8_t b = i % 7 == 0 ? next() : static_cast<uint8_t>((i % 8) << 4 | (next() & 15));
        nibble[(b >> 4) & 7] = b & 15;
        if (auto p = d.quarterFrame(b)) {
            ++told;
            if (((b >> 4) & 7) == 7) {
                // The label the last eight pieces spelled, read here on its own.
                Timecode spelled{nibble[6] | (nibble[7] & 1) << 4, nibble[4] | (nibble[5] & 3) << 4,
                                 nibble[2] | (nibble[3] & 3) << 4, nibble[0] | (nibble[1] & 1) << 4,
                                 static_cast<FrameRate>(nibble[7] >> 1 & 3)};
                EXPECT_TRUE(validTimecode(spelled)) << formatTimecode(spelled);
                EXPECT_EQ(formatTimecode(timecodeOfFrame((p->quarterFrames - 7) / 4, p->rate)),
                          formatTimecode(spelled));
            }
        }
        uint8_t sysex[12];
        const size_t n = next() % 13;
        for (size_t k = 0; k < n; ++k) sysex[k] = next();
        if (n >= 2) {
            sysex[0] = 0xF0;
            sysex[1] = 0x7F;
        }
        if (auto p = d.sysex(sysex, n)) {  // the fields sent, and nothing else
            const Timecode l = p->label();
            EXPECT_EQ(n, 10u);
            EXPECT_EQ(l, (Timecode{sysex[5] & 0x1F, sysex[6], sysex[7], sysex[8], l.rate}));
        }
        at += next() * 100;
        clock.message(static_cast<uint8_t>(0xF8 + next() % 5), at);
        if (auto bpm = clock.bpm()) {
            EXPECT_TRUE(std::isfinite(*bpm) && *bpm > 0);
        }
    }
    EXPECT_GT(told, 0) << "no run was ever whole: the case tests nothing";
}
