// MIDI learn: a controller's CC or a pad's note bound to a control follows it through the
// control's own handler; a bound note keeps no file-list meaning; the bindings survive a restart
// through their file; a file line that cannot be read is left out and named.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "live/MidiLearn.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
struct LearnRig : SimRig {
    LearnRig() {
        for (int n = 0; n < 30; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/shows/s%02d.mot", n);
            files.files[name] = joinLines(showLines({encodeRecord(2, 2 * n, 2 * n)}, 150, 0, 10));
        }
        form().FileListBox1.setFolder("/shows");
        app->midiNotes.FormShow();
    }
    void send(uint32_t status, uint32_t d1, uint32_t d2) {
        app->guarded([&] { midi.inject(status | (d1 << 8) | (d2 << 16)); });
    }
    void pick(int i) {
        form().FileListBox1.setItemIndex(i);
        form().FileListBox1.click();
    }
};
}  // namespace

TEST(MidiLearn, ControlsFollowTheirBindingsThroughTheirHandlers) {
    LearnRig rig;
    MidiLearn& learn = rig.app->midiLearn;
    // Learn: the next CC or Note On binds; anything else before it does not.
    learn.learn("sb16");
    rig.send(0xE0, 1, 2);  // pitch wheel: not learnable
    rig.send(0xB2, 7, 0);  // CC 7 on channel 3
    learn.learn("cb4");
    rig.send(0x91, 40, 100);  // note 40 on channel 2
    learn.learn("Button2");
    rig.send(0x90, 41, 100);
    learn.learn("bs4");
    rig.send(0xB0, 20, 0);
    learn.learn("Panel30");  // a panel is no control to bind
    EXPECT_FALSE(learn.learning());
    // Nor is what remote control may not reach: the editor's colours, the port menu, Exit.
    for (const char* forbidden : {"rb4", "Hex3781", "Beenden1", "cb37"}) {
        learn.learn(forbidden);
        EXPECT_FALSE(learn.learning()) << forbidden;
    }
    ASSERT_EQ(learn.bindings().size(), 4u);
    EXPECT_EQ(learn.bindings()[0].describe(), "CC 7 on channel 3 -> sb16");
    EXPECT_EQ(learn.bindings()[1].describe(), "Note 40 on channel 2 -> cb4");
    EXPECT_EQ(rig.form().sb16.position(), 100);  // learning moved nothing

    struct Step {
        uint32_t status, d1, d2;
        int sb16;
        bool cb4;
    } steps[] = {
        {0xB2, 7, 0, 1, false},    {0xB2, 7, 127, 100, false}, {0xB2, 7, 64, 51, false},
        {0xB2, 7, 63, 50, false},  {0xB1, 7, 0, 50, false},   // another channel: unbound
        {0x91, 40, 100, 50, true}, {0x81, 40, 0, 50, true},   // Note Off changes nothing
        {0x91, 40, 90, 50, false}, {0x91, 40, 0, 50, false},  // Note On at 0 is a Note Off
    };
    for (const Step& s : steps) {
        rig.send(s.status, s.d1, s.d2);
        EXPECT_EQ(rig.form().sb16.position(), s.sb16) << s.status << " " << s.d1 << " " << s.d2;
        EXPECT_EQ(rig.form().Panel30.caption(), std::to_string(s.sb16));  // sb16Change ran
        EXPECT_EQ(rig.form().cb4.checked(), s.cb4) << s.status << " " << s.d1 << " " << s.d2;
    }
    rig.send(0xB0, 20, 100);
    EXPECT_TRUE(rig.form().bs4.checked());
    // A bound note clicks its button and chooses no show: Stop ends the output it started.
    bool stopped = false;
    rig.after(50, [&] {
        rig.send(0x90, 41, 100);
        stopped = rig.state().running == 0;
    });
    rig.after(100, [&] { rig.form().Button2.click(); });
    rig.pick(0);
    rig.form().Button1.click();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(rig.app->midiNotes.lastNote, 0);  // the note step never saw the bound notes
    // An unbound note keeps its file-list meaning.
    bool switched = false;
    rig.after(50, [&] {
        switched = rig.state().running == 1;
        rig.form().Button2.click();
    });
    rig.send(0x90, 60, 100);
    EXPECT_TRUE(switched);
    EXPECT_EQ(rig.app->midiNotes.lastNote, 60);
}

TEST(MidiLearn, BindingsSurviveARestartAndBadLinesAreNamed) {
    SimDevices devices;  // one file system for both runs
    std::string file;
    {
        auto app = std::make_unique<Application>(
            PlatformServices{devices.events, devices.clock, devices.port, devices.easylase,
                             devices.serial, devices.midi, devices.player, devices.canvas,
                             devices.dialogs, devices.files, devices.desktop});
        app->startUp();
        file = app->settings.startDirectory() + "/3.1-midi.dat";
        EXPECT_FALSE(devices.files.exists(file));
        app->midiLearn.learn("sb2");
        app->midiLearn.message(0xB5, 74, 10);
        app->midiLearn.learn("Button1");
        app->midiLearn.message(0x99, 36, 127);
        app->midiLearn.learn("cb3");
        app->midiLearn.message(0xB5, 74, 10);  // the same CC again: bound to cb3 instead
        app->midiLearn.remove(0);              // the note's binding
        ASSERT_TRUE(devices.files.exists(file));
        EXPECT_EQ(devices.files.readFile(file), "cc 5 74 cb3\r\n");
        app->midiLearn.learn("sb2");
        app->midiLearn.message(0xB0, 1, 0);
    }
    devices.files.files[file] +=
        "note 16 1 sb2\r\ncc 0 128 sb2\r\nnote 0 1 nothing\r\ncc 0 1\r\nnote 0 2 Hex3781\r\n";
    // The next run: new devices (the first program's event loop went with it), the same files.
    SimDevices next;
    next.files.files = devices.files.files;
    auto app = std::make_unique<Application>(
        PlatformServices{next.events, next.clock, next.port, next.easylase, next.serial, next.midi,
                         next.player, next.canvas, next.dialogs, next.files, next.desktop});
    app->startUp();
    ASSERT_EQ(app->midiLearn.bindings().size(), 2u);
    EXPECT_EQ(app->midiLearn.bindings()[0].describe(), "CC 74 on channel 6 -> cb3");
    EXPECT_EQ(app->midiLearn.bindings()[1].describe(), "CC 1 on channel 1 -> sb2");
    ASSERT_FALSE(next.dialogs.messages.empty());
    const std::string& told = next.dialogs.messages.back();
    for (const char* bad : {"note 16 1 sb2", "cc 0 128 sb2", "note 0 1 nothing", "cc 0 1"})
        EXPECT_NE(told.find(bad), std::string::npos) << told;
    // A control that remote control may not reach is named with the reason.
    EXPECT_NE(told.find("3.1-midi.dat: 'note 0 2 Hex3781' left out: Hex3781 may not be reached by "
                        "remote control"),
              std::string::npos)
        << told;
    app->midiLearn.message(0xB5, 74, 127);
    EXPECT_TRUE(app->form.cb3.checked());
}

// What the MIDI input's thread acts on at once: the messages message() will click BLACKOUT or
// Stop for (a note on, a CC from 64), by the bindings as they are now; nothing while learning.
TEST(MidiLearn, TheMessagesBoundToBlackoutAndStopAreKnownOnAnyThread) {
    LearnRig rig;
    MidiLearn& learn = rig.app->midiLearn;
    using E = MidiLearn::Emergency;
    const auto pack = [](uint32_t status, uint32_t d1, uint32_t d2) {
        return status | (d1 << 8) | (d2 << 16);
    };
    EXPECT_EQ(learn.emergencyFor(pack(0x90, 10, 100)), E::None);
    learn.learn("BlackoutButton");
    EXPECT_EQ(learn.emergencyFor(pack(0x90, 10, 100)), E::None);  // learning: binds, clicks not
    rig.send(0x90, 10, 100);
    learn.learn("Button2");
    rig.send(0xB3, 20, 127);
    learn.learn("sb16");
    rig.send(0xB3, 21, 127);
    const struct {
        uint32_t status, d1, d2;
        E want;
    } cases[] = {
        {0x90, 10, 100, E::Blackout}, {0x90, 10, 0, E::None},    // a note on with velocity 0 is off
        {0x80, 10, 100, E::None},     {0x91, 10, 100, E::None},  // another channel
        {0x90, 11, 100, E::None},     {0xB3, 20, 64, E::Stop},
        {0xB3, 20, 63, E::None},      {0xB3, 21, 127, E::None},  // a slider
        {0xB0, 10, 127, E::None},                                // a CC, not the note
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.d1) + " " +
                     std::to_string(c.d2));
        EXPECT_EQ(learn.emergencyFor(pack(c.status, c.d1, c.d2)), c.want);
    }
    // Removed, read from a file or cleared, a binding acts no more.
    learn.remove(0);
    EXPECT_EQ(learn.emergencyFor(pack(0x90, 10, 100)), E::None);
    EXPECT_EQ(learn.emergencyFor(pack(0xB3, 20, 100)), E::Stop);
    learn.load("note 0 10 BlackoutButton\n");
    EXPECT_EQ(learn.emergencyFor(pack(0x90, 10, 100)), E::Blackout);
    EXPECT_EQ(learn.emergencyFor(pack(0xB3, 20, 100)), E::None);
    learn.clear();
    EXPECT_EQ(learn.emergencyFor(pack(0x90, 10, 100)), E::None);
}
