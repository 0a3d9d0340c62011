// One bad input or a long night must not cripple the program: huge values are quoted short,
// running out of memory is reported like any other error, and the rotation angle never
// overflows.
#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "SimRig.h"
#include "platform/Numbers.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

TEST(Robustness, AHugeBadValueIsQuotedShort) {
    struct Case {
        const char* name;
        int line;  // the header line that holds the value
    };
    for (const Case& c : {Case{"point rate", 0}, Case{"frame delay", 5}}) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        auto lines = SimRig::showLines({encodeRecord(2, 9, 9)});
        lines[static_cast<size_t>(c.line)] = std::string(2 * 1024 * 1024, '7') + "x";
        rig.files.files["/s.mot"] = joinLines(lines);
        rig.app->guarded([&] { rig.app->shows.LoadShowFile("/s.mot"); });
        ASSERT_EQ(rig.dialogs.messages.size(), 1u);
        EXPECT_LT(rig.dialogs.messages[0].size(), 120u);
        EXPECT_EQ(rig.dialogs.messages[0],
                  "'" + std::string(60, '7') +
                      "...' is not a valid integer value\r\n(/s.mot, line " +
                      std::to_string(c.line + 1) + ")");
    }
    // A short value is quoted whole.
    EXPECT_STREQ(ConversionError("12x").what(), "'12x' is not a valid integer value");
}

TEST(Robustness, OutOfMemoryIsReportedWithTheBeamParked) {
    SimRig rig;
    rig.loadShow({encodeRecord(2, 9, 9)});
    std::vector<RecordingPort::Write> atMessage;
    rig.dialogs.onMessage = [&](const std::string&, Answer) { atMessage = rig.port.writes; };
    rig.after(20, [&] { rig.app->guarded([] { throw std::bad_alloc(); }); });
    rig.startAndStopAfter(40);
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(rig.dialogs.messages[0], "Out of memory: the operation was stopped.");
    ASSERT_FALSE(atMessage.empty());
    EXPECT_EQ(atMessage.back(), (RecordingPort::Write{958, 1}));  // parked before the box
    EXPECT_EQ(rig.state().running, 0);                            // and the program went on to Stop
}

TEST(Robustness, TheRotationAngleWrapsByWholeTurnsInsteadOfOverflowing) {
    SimRig rig;
    rig.loadShow({encodeRecord(2, 200, 128)});
    rig.form().cb33.setChecked(true);  // rotate left, without end (arc 360)
    rig.form().sb6.setPosition(0);     // the fastest steps
    auto& a = rig.state().anim;
    rig.after(1, [&] { a.rotationAngle = AnimationState::kRotationWrap - 4; });
    std::vector<int32_t> angles;
    for (int t = 2; t < 30; ++t) rig.after(t, [&] { angles.push_back(a.rotationAngle); });
    rig.startAndStopAfter(31);
    ASSERT_FALSE(angles.empty());
    for (int32_t v : angles) {
        EXPECT_LE(v, AnimationState::kRotationWrap);
        EXPECT_GE(v, -AnimationState::kRotationWrap);
    }
    EXPECT_LT(*std::min_element(angles.begin(), angles.end()), 1000);  // it did wrap
}

namespace {
// Shows s00 ... s29 in /shows (picture 1 at X = 2 n), the file list on them, MIDI input open.
void fillShowFolder(SimRig& rig) {
    for (int n = 0; n < 30; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/shows/s%02d.mot", n);
        rig.files.files[name] =
            joinLines(SimRig::showLines({encodeRecord(2, 2 * n, 2 * n)}, 150, 0, 10));
    }
    rig.form().FileListBox1.setFolder("/shows");
    rig.app->midiNotes.FormShow();
}
int playingShow(SimRig& rig) {
    return rig.doc().picture(1).empty() ? -1 : decodeRecord(rig.doc().picture(1), 0).x / 2;
}
uint32_t noteOn(uint32_t n) { return 0x90 | (n << 8) | (100u << 16); }
}  // namespace

TEST(Robustness, ADamagedShowPickedByMidiLeavesMidiAndTheFileListWorking) {
    SimRig rig;
    fillShowFolder(rig);
    rig.files.files["/shows/s24.mot"] = "not a show\r\n";  // note 60 - offset 36
    rig.form().FileListBox1.setItemIndex(0);
    rig.form().FileListBox1.click();
    rig.app->guarded([&] { rig.midi.inject(noteOn(60)); });
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_TRUE(rig.midi.isStarted());
    EXPECT_TRUE(rig.form().FileListBox1.enabled());
    rig.after(50, [&] { rig.form().Button2.click(); });
    rig.app->guarded(
        [&] { rig.midi.inject(noteOn(61)); });  // the next note still switches and plays
    EXPECT_EQ(playingShow(rig), 25);
    EXPECT_EQ(rig.dialogs.messages.size(), 1u);
}

TEST(Robustness, MidiNotesDuringAFileListLoadAreHandledAfterItWithoutGrowingTheStack) {
    // Notes arrive at every round of event processing while a load holds the guard: the newest
    // waits and runs after the load, at the depth of the event loop, however many come.
    SimRig rig;
    fillShowFolder(rig);
    int notes = 0;
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    rig.events.addPoller([&] {
        int local = 0;
        const auto at = reinterpret_cast<uintptr_t>(&local);
        lo = std::min(lo, at);
        hi = std::max(hi, at);
        if (rig.state().showLoadGuard && notes < 2000)
            rig.midi.inject(noteOn(50 + static_cast<uint32_t>(notes++ % 2)));
    });
    rig.after(300, [&] { rig.form().Button2.click(); });
    rig.form().FileListBox1.setItemIndex(3);
    rig.app->guarded([&] {
        rig.form().FileListBox1.click();
        rig.form().Button1.click();
    });
    EXPECT_GT(notes, 2);
    EXPECT_FALSE(rig.state().showLoadGuard);
    EXPECT_FALSE(rig.state().deferredLoad);
    EXPECT_TRUE(playingShow(rig) == 14 ||
                playingShow(rig) == 15);  // a note's show, not the clicked one
    EXPECT_LT(hi - lo, 64u * 1024u);
}

TEST(Robustness, AFailedLoadLeavesAStateTheOperatorCanSeeAndRecoverFrom) {
    // A file of text lines loaded as a show: the message names the file and line, the canvas
    // shows no stale picture, Start acts as on an empty show, and Stop brings the controls back
    // and parks.
    SimRig rig;
    rig.loadShow({encodeRecord(2, 40, 40) + encodeRecord(2, 60, 40)});
    rig.files.files["/notes.mot"] = "hello\r\nworld\r\n";
    rig.dialogs.queueOpen("/notes.mot");
    rig.app->guarded([&] { rig.form().Sequenzladen1.click(); });
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(rig.dialogs.messages[0],
              "'hello' is not a valid integer value\r\n(/notes.mot, line 1)");
    auto& calls = rig.canvas.calls;
    const auto lastFill = std::find(calls.rbegin(), calls.rend(), "fill 0 0 258 258");
    ASSERT_NE(lastFill, calls.rend());
    EXPECT_EQ(std::find(calls.rbegin(), lastFill, "line 60 40"),
              lastFill);  // the old picture is gone
    rig.port.writes.clear();
    rig.app->guarded([&] { rig.form().Button1.click(); });
    EXPECT_EQ(rig.dialogs.messages.size(), 1u);  // no index error
    EXPECT_EQ(rig.state().running, 0);
    rig.app->guarded([&] { rig.form().Button2.click(); });
    EXPECT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_TRUE(rig.form().Button1.enabled());
    EXPECT_TRUE(rig.form().datei.enabled());
    EXPECT_TRUE(rig.form().About1.enabled());
    ASSERT_FALSE(rig.port.writes.empty());
    EXPECT_EQ(rig.port.writes.back(), (RecordingPort::Write{958, 1}));
}

TEST(Robustness, ANewShowPlaysWithTheControlsValues) {
    SimRig rig;
    rig.form().sb2.setPosition(200);
    rig.form().Neu1.click();
    rig.doc().setLine(21, encodeRecord(2, 10, 10) + encodeRecord(2, 20, 20));  // as drawn
    rig.after(20, [&] { rig.form().Button2.click(); });
    rig.app->guarded([&] { rig.app->FormKeyDown(13); });  // Enter
    EXPECT_TRUE(rig.dialogs.messages.empty()) << rig.dialogs.messages.front();
    EXPECT_EQ(rig.form().sb2.position(), 200);
    EXPECT_FALSE(rig.port.writes.empty());
}

TEST(Robustness, ASongThatCannotBeOpenedCripplesNothingElse) {
    SimRig rig;  // its media player opens no file
    fillShowFolder(rig);
    rig.files.files["/music/text.mp3"] = "just text";
    rig.dialogs.queueOpen("/music/text.mp3");
    rig.app->guarded([&] { rig.form().Button9.click(); });
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_EQ(rig.dialogs.messages[0].rfind("Cannot open the song", 0), 0u);
    // The song buttons go on reporting the player's error ...
    rig.app->guarded([&] { rig.form().Button10.click(); });
    ASSERT_EQ(rig.dialogs.messages.size(), 2u);
    EXPECT_EQ(rig.dialogs.messages[1], "No MCI device open.");
    // ... but the file list loads, MP3 Stop stops the laser, and Load reaches its dialog.
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().FileListBox1.setItemIndex(7);
    rig.app->guarded([&] { rig.form().FileListBox1.click(); });
    EXPECT_EQ(playingShow(rig), 7);
    bool runningBeforeStop = false;
    rig.after(30, [&] {
        runningBeforeStop = rig.state().running == 1;
        rig.form().Button12.click();
    });
    rig.app->guarded([&] { rig.form().Button1.click(); });
    EXPECT_TRUE(runningBeforeStop);
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_EQ(rig.dialogs.messages.size(), 2u);
    rig.dialogs.queueOpen(std::nullopt);  // the dialog opens; the operator cancels
    rig.app->guarded([&] { rig.form().Button9.click(); });
    EXPECT_EQ(rig.dialogs.messages.size(), 2u);
    EXPECT_EQ(rig.dialogs.lastFilterIndex, 4);
}

TEST(Robustness, StartUpClearsStaleSavesOfTheShowFolderAndTheStartDirectory) {
    struct Recording : MemoryFileSystem {
        std::vector<std::string> cleared;
        void removeStaleSaves(const std::string& folder) override { cleared.push_back(folder); }
    };
    VirtualClock vclock;
    SimClock clock{vclock};
    SimEventLoop events{clock};
    RecordingPort port;
    SimEasyLase easylase{[&] { return vclock.ns(); }};
    SimSerialPort serial;
    SimMidiInput midi;
    SimMediaPlayer player{[&] { return clock.nowMs(); },
                          [](const std::string&) { return std::optional<int64_t>{}; }};
    RecordingCanvas canvas;
    ScriptedDialogs dialogs;
    Recording files;
    SimDesktop desktop;
    auto lines = Settings::defaults();
    lines[7] = "/shows";
    files.folders.insert("/shows");
    files.files["/work/3.1.dat"] = joinLines(lines);
    Application app(PlatformServices{events, clock, port, easylase, serial, midi, player, canvas,
                                     dialogs, files, desktop});
    app.startUp();
    EXPECT_EQ(files.cleared, (std::vector<std::string>{"/work", "/shows"}));
}
