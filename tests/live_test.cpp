// Live keys, MIDI notes, the key dispatcher, bank switches and the fog trigger.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "SimRig.h"
#include "live/LiveKeys.h"
#include "live/MidiNotes.h"
#include "platform/linux/TtySerialPort.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// A rig with shows s00.mot ... s29.mot (picture 1 at X = 2 n) in /shows.
struct LiveRig : SimRig {
    LiveRig() {
        for (int n = 0; n < 30; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/shows/s%02d.mot", n);
            files.files[name] = joinLines(showLines({encodeRecord(2, 2 * n, 2 * n)}, 150, 0, 10));
        }
        form().FileListBox1.setFolder("/shows");
        app->midiNotes.FormShow();
    }
    void pick(int i) {
        form().FileListBox1.setItemIndex(i);
        form().FileListBox1.click();
    }
    int playingShow() {
        return doc().picture(1).empty() ? -1 : decodeRecord(doc().picture(1), 0).x / 2;
    }
};
}  // namespace

TEST(LiveKeys, LoadsFromTheFileListBindQWEInOrder) {
    LiveRig rig;
    rig.form().Button8.click();
    rig.pick(3);
    rig.pick(4);
    rig.pick(3);  // the same show again binds a second key
    EXPECT_EQ(rig.form().Panel17.caption(), "s03.mot");
    EXPECT_EQ(rig.form().Panel18.caption(), "s04.mot");
    EXPECT_EQ(rig.form().Panel19.caption(), "s03.mot");
    EXPECT_EQ(rig.form().Panel20.caption(), "");
    for (int i = 0; i < 30; ++i) rig.pick(i);
    EXPECT_EQ(rig.form().liveList.count(), 27);          // the 27th binding adds nothing
    EXPECT_EQ(rig.form().Panel50.caption(), "s22.mot");  // M, the 26th key
    EXPECT_EQ(LiveKeys::lineOf('Q'), 1);
    EXPECT_EQ(LiveKeys::lineOf('Y'), 20);
    EXPECT_EQ(LiveKeys::lineOf('M'), 26);
    EXPECT_EQ(LiveKeys::lineOf('0'), 0);
}

TEST(LiveKeys, BoundKeyDuringOutputStopsLoadsAndRestartsWithRandomOff) {
    LiveRig rig;
    rig.pick(1);  // bound to Q
    rig.pick(2);  // bound to W, and loaded
    rig.form().cb13.setChecked(true);
    bool checked = false;
    rig.after(100, [&] { rig.app->FormKeyDown('Q'); });
    rig.after(200, [&] {
        checked = true;
        EXPECT_EQ(rig.state().running, 1);
        EXPECT_EQ(rig.playingShow(), 1);
        EXPECT_FALSE(rig.form().cb13.checked());
    });
    rig.after(300, [&] { rig.app->FormKeyDown('R'); });  // unbound: stops and loads nothing
    rig.form().Button1.click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_EQ(rig.playingShow(), 1);
    // With the output stopped a bound key loads and leaves it stopped.
    rig.app->FormKeyDown('W');
    EXPECT_EQ(rig.playingShow(), 2);
    EXPECT_EQ(rig.state().running, 0);
}

TEST(LiveKeys, SaveLoadAndClear) {
    LiveRig rig;
    rig.form().liveList.assign({"My bank", "/shows/s05.mot", "/shows/s06.mot", "/a", "/b", "/c"});
    rig.dialogs.queueSave("/banks/set");
    rig.form().Button6.click();
    EXPECT_EQ(rig.files.files.at("/banks/set.ldt"),
              "My bank\r\n/shows/s05.mot\r\n/shows/s06.mot\r\n/a\r\n/b\r\n/c\r\n");
    rig.form().Button8.click();
    EXPECT_EQ(rig.form().liveList.lines(), (std::vector<std::string>{"Live Settings"}));
    rig.form().Button7.click();  // cancelled: unchanged
    EXPECT_EQ(rig.form().liveList.count(), 1);
    rig.dialogs.queueOpen("/banks/set.ldt");
    rig.form().Button7.click();
    EXPECT_EQ(rig.form().Panel21.caption(), "c");  // T
    rig.pick(9);
    EXPECT_EQ(rig.form().Panel22.caption(), "s09.mot");  // Z
}

TEST(MidiNotes, NoteOnSwitchesTheSameNoteWaitsAndNoteOffSwitchesBack) {
    LiveRig rig;
    EXPECT_TRUE(rig.midi.isStarted());
    EXPECT_EQ(rig.form().ComboMidiIn.items(), (std::vector<std::string>{"Lumivex virtual MIDI"}));
    rig.pick(0);
    std::vector<int> shows;
    auto note = [&](uint32_t status, uint32_t n) {
        rig.midi.inject(status | (n << 8) | (100u << 16));
    };
    rig.after(50, [&] { note(0x90, 60); });  // entry 24
    rig.after(100, [&] {
        shows.push_back(rig.playingShow());
        note(0x90, 60);
    });  // the same note: nothing
    rig.after(150, [&] {
        shows.push_back(rig.playingShow());
        note(0x91, 61);
    });  // another key, channel 1
    rig.after(200, [&] {
        shows.push_back(rig.playingShow());
        note(0x80, 60);
    });  // A's Note Off: back to A
    rig.after(250, [&] {
        shows.push_back(rig.playingShow());
        note(0x90, 20);
    });  // below the offset
    rig.after(300, [&] {
        shows.push_back(rig.playingShow());
        EXPECT_EQ(rig.state().running, 1);
        rig.form().Button2.click();
    });
    rig.form().Button1.click();
    EXPECT_EQ(shows, (std::vector<int>{24, 24, 25, 24, 24}));
    EXPECT_EQ(rig.app->midiNotes.lastNote, 60);
    EXPECT_EQ(rig.form().FileListBox1.itemIndex(), 0);     // the selection is not changed
    EXPECT_EQ(rig.form().FileListBox1.loadedIndex(), 24);  // the show that plays is marked
    // Every note switch ends with the output running, even from a stop.
    bool wasRunning = false;
    rig.after(50, [&] {
        wasRunning = rig.state().running == 1;
        rig.form().Button2.click();
    });
    note(0x90, 40);
    EXPECT_TRUE(wasRunning);
    EXPECT_EQ(rig.playingShow(), 4);
}

TEST(MidiNotes, DecodedCaptionsAndTheKeyOffset) {
    LiveRig rig;
    rig.midi.inject(0xB0 | (7u << 8) | (100u << 16));
    EXPECT_EQ(rig.form().PanelMidiInStatus.caption(), "Control Change: 176");
    EXPECT_EQ(rig.form().PanelMidiInChannel.caption(), "Channel: 0");
    EXPECT_EQ(rig.form().PanelMidiInDB1.caption(), "Contr.-Nr: 7");
    EXPECT_EQ(rig.form().PanelMidiInDB2.caption(), "Contr.-Stellung: 100");
    EXPECT_EQ(rig.form().PanelMidiIn1.caption(), "10110000");
    rig.midi.inject(0xC5 | (3u << 8));
    EXPECT_EQ(rig.form().PanelMidiInDB2.caption(), "---");
    rig.midi.inject(0xE0 | (1u << 8) | (2u << 16));
    EXPECT_EQ(rig.form().PanelMidiInDB1.caption(), "Tonh\xF6he LSB: 1");
    rig.midi.inject(0xF8);  // MIDI clock changes nothing
    EXPECT_EQ(rig.form().PanelMidiInDB1.caption(), "Tonh\xF6he LSB: 1");
    EXPECT_EQ(rig.doc().count(), 5000);  // no show was loaded
    rig.form().midikeyoffset.setPosition(-10);
    EXPECT_EQ(rig.form().Panel56.caption(), "-10");
    // Note 0 selects entry 10 once another note came before it (the last note starts at 0).
    rig.after(50, [&] { rig.form().Button2.click(); });
    rig.midi.inject(0x90 | (5u << 8) | (1u << 16));
    EXPECT_EQ(rig.playingShow(), 15);
    rig.after(50, [&] { rig.form().Button2.click(); });
    rig.midi.inject(0x90 | (0u << 8) | (1u << 16));
    EXPECT_EQ(rig.playingShow(), 10);
}

TEST(KeyDispatcher, DigitsSelectBankSwitchesAndOtherKeysAct) {
    LiveRig rig;
    rig.app->FormKeyDown('3');
    EXPECT_EQ(rig.state().switchValue, 4);
    rig.app->FormKeyDown('8');
    EXPECT_EQ(rig.state().switchValue, 128);
    rig.app->FormKeyDown('0');
    EXPECT_EQ(rig.state().switchValue, 0);
    rig.app->FormKeyDown('9');  // no row
    EXPECT_EQ(rig.state().switchValue, 0);
    rig.form().sb14.setPosition(60);
    rig.app->FormKeyDown(33);  // Page Up at the end: nothing
    EXPECT_EQ(rig.form().Timer1.interval(), 60000);
    rig.app->FormKeyDown(34);
    EXPECT_EQ(rig.form().sb14.position(), 59);
    rig.app->FormKeyDown(114);
    EXPECT_TRUE(rig.form().cb13.checked());
    rig.app->FormKeyDown(114);
    EXPECT_FALSE(rig.form().cb13.checked());
    EXPECT_EQ(rig.desktop.pageFocus, 8);  // every key moves the focus to the page control
    rig.pick(5);
    rig.after(50, [&] { rig.app->FormKeyDown(27); });  // Esc stops
    rig.app->FormKeyDown(13);                          // Enter starts
    EXPECT_EQ(rig.state().running, 0);
    rig.app->FormKeyDown(113);  // F2: stop, then the save dialog (cancelled)
    EXPECT_EQ(rig.dialogs.lastFilterIndex, 1);
}

TEST(Fog, PanelTimerAndDuration) {
    LiveRig rig;
    rig.form().Com11.click();
    EXPECT_TRUE(rig.serial.isOpen());
    std::vector<bool> line;
    rig.serial.onRtsChange = [&](bool on) { line.push_back(on); };
    // Two clicks: the fog ends at the second, and the timer never fires afterwards.
    rig.form().Panel32.click();
    rig.form().Panel32.click();
    rig.clock.sleepMs(6000);
    rig.events.processMessages();
    EXPECT_EQ(line, (std::vector<bool>{true, false}));
    // Raising the duration while the fog is on restarts the countdown with the new length.
    line.clear();
    rig.form().Panel32.click();
    rig.clock.sleepMs(3000);
    rig.form().UpDown1.setPosition(10);
    EXPECT_EQ(rig.form().Panel32.caption(), "Fog 10 s.");
    rig.clock.sleepMs(9000);
    rig.events.processMessages();
    EXPECT_EQ(line, (std::vector<bool>{true}));
    rig.clock.sleepMs(1000);
    rig.events.processMessages();
    EXPECT_EQ(line, (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.form().Panel32.colour(), colours::kFace);
    rig.form().UpDown1.setPosition(40);
    EXPECT_EQ(rig.form().Panel32.caption(), "Fog 25 s.");
    rig.form().Com21.click();
    rig.form().Com11.click();
    EXPECT_TRUE(rig.form().Com11.checked());
    EXPECT_FALSE(rig.form().Com21.checked());
    EXPECT_EQ(rig.form().cb15.caption(), "Aktiv an Com 1");
}

TEST(TtySerialPort, APseudoTerminalOpensButCannotCarryRts) {
    int master = -1, slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    TtySerialPort port({name, "/nonexistent/ttyS9"});
    EXPECT_FALSE(port.open());
    EXPECT_NE(port.error().find("cannot carry the RTS line"), std::string::npos) << port.error();
    EXPECT_FALSE(port.isOpen());
    port.setPortNumber(2);
    EXPECT_FALSE(port.open());
    EXPECT_NE(port.error().find("Cannot open /nonexistent/ttyS9"), std::string::npos);
    port.setPortNumber(3);
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.error(), "There is no serial port 3");
    close(master);
    close(slave);
}

TEST(TtySerialPort, RealSerialPortWhenTheMachineHasOne) {
    TtySerialPort port;
    if (!port.open())
        GTEST_SKIP() << "no serial port with an RTS line here (" << port.error() << "): skipped";
    std::vector<bool> line;
    port.onRtsChange = [&](bool on) { line.push_back(on); };
    port.setRts(true);
    port.setRts(false);
    EXPECT_EQ(line, (std::vector<bool>{true, false}));
}

// A show whose path holds a CR or LF is refused a key, with a message naming it, and the bank is
// left as it was: saved and loaded again, every key still fires the show it was given.
TEST(LiveKeys, APathWithALineBreakIsNotBoundAndTheBankSurvivesARoundTrip) {
    struct Case {
        const char* name;
        std::string file;
        std::string quoted;  // "" when the show is bound
    };
    const std::string longName = "b" + std::string(80, 'x') + "\n.mot";
    const Case cases[] = {
        {"CR", "b\r.mot", "'/shows/b\\r.mot' is not bound to a live key"},
        {"LF", "b\n.mot", "'/shows/b\\n.mot' is not bound to a live key"},
        {"CR LF", "b\r\n.mot", "'/shows/b\\r\\n.mot' is not bound to a live key"},
        {"a long name with LF", longName,
         "'/shows/b" + std::string(52, 'x') + "...' is not bound to a live key"},
        {"a plain name", "b.mot", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        const std::pair<std::string, int> shows[] = {{"a.mot", 10}, {c.file, 20}, {"c.mot", 30}};
        for (const auto& [name, x] : shows)
            rig.files.files["/shows/" + name] =
                joinLines(SimRig::showLines({encodeRecord(2, x, x)}, 150, 0, 10));
        rig.form().FileListBox1.setFolder("/shows");
        auto pick = [&](const std::string& name) {
            for (int i = 0; i < rig.form().FileListBox1.count(); ++i)
                if (rig.form().FileListBox1.item(i) == name)
                    rig.form().FileListBox1.setItemIndex(i);
            rig.form().FileListBox1.click();
        };
        auto playing = [&] { return decodeRecord(rig.doc().picture(1), 0).x; };
        rig.form().Button8.click();
        pick("a.mot");
        pick(c.file);
        EXPECT_EQ(playing(), 20);  // the show loads all the same
        pick("c.mot");

        const bool bound = c.quoted.empty();
        std::vector<std::string> bank{"Live Settings", "/shows/a.mot"};
        if (bound) bank.push_back("/shows/" + c.file);
        bank.push_back("/shows/c.mot");
        EXPECT_EQ(rig.form().liveList.lines(), bank);
        if (bound) {
            EXPECT_TRUE(rig.dialogs.messages.empty());
        } else {
            EXPECT_EQ(rig.dialogs.messages.size(), 1u);
            for (const std::string& m : rig.dialogs.messages)
                EXPECT_EQ(m.rfind(c.quoted, 0), 0u) << m;
        }

        rig.dialogs.queueSave("/banks/set");
        rig.form().Button6.click();
        rig.form().Button8.click();
        rig.dialogs.queueOpen("/banks/set.ldt");
        rig.form().Button7.click();
        EXPECT_EQ(rig.form().liveList.lines(), bank);
        EXPECT_EQ(rig.form().Panel18.caption(), bound ? c.file : "c.mot");  // W
        rig.app->FormKeyDown('W');
        EXPECT_EQ(playing(), bound ? 20 : 30);
        rig.app->FormKeyDown('Q');
        EXPECT_EQ(playing(), 10);
    }
}

// The MIDI service went away: the operator is told, and choosing the device again (the only
// one, as before) opens it afresh.
TEST(MidiNotes, ALostInputIsReportedAndChoosingTheDeviceAgainReopensIt) {
    LiveRig rig;
    ASSERT_TRUE(rig.app->midiNotes.open);
    ASSERT_EQ(rig.form().ComboMidiIn.itemIndex(), 0);
    rig.midi.close();  // the input closes itself before it tells of the loss
    rig.app->guarded([&] { rig.app->midiNotes.inputLost("The JACK server has stopped."); });
    EXPECT_EQ(rig.dialogs.messages, (std::vector<std::string>{"The JACK server has stopped."}));
    EXPECT_FALSE(rig.app->midiNotes.open);
    EXPECT_EQ(rig.form().ComboMidiIn.itemIndex(), -1);
    EXPECT_FALSE(rig.midi.isOpen());  // clearing the choice opened nothing

    rig.form().ComboMidiIn.setItemIndex(0);
    EXPECT_TRUE(rig.app->midiNotes.open);
    EXPECT_TRUE(rig.midi.isStarted());
    rig.pick(0);
    bool running = false;
    rig.after(50, [&] {
        running = rig.state().running == 1;
        rig.form().Button2.click();
    });
    rig.midi.inject(0x90 | (40u << 8) | (100u << 16));  // entry 4; the output runs after it
    EXPECT_TRUE(running);
    EXPECT_EQ(rig.playingShow(), 4);
}
