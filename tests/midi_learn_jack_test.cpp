// MIDI learn through the program's own MIDI input (RtMidi on JACK) on a dummy JACK server: a
// controller and pads of the test's own JACK client are learned onto a slider, a check box and
// a button as the right-click menu learns them, the controls follow through their handlers, and
// the next program, reading the bindings file, follows them too. Where jackd is not installed
// the test says so and is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "DummyJack.h"
#include "SimRig.h"
#include "live/MidiLearn.h"
#include "platform/linux/RtMidiInput.h"

using namespace lumivex;
using namespace lumivex::test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
// How long the test waits for a message before it fails: far longer than delivery takes on an
// idle machine, so that a busy one only makes the test slower.
constexpr auto kPatience = 20s;
constexpr const char* kClient = "lumivex-learn";

// One run of the program on simulated devices except for MIDI: its MIDI service is the real
// input, whose queue is taken on the window thread as the program's event loop takes it.
struct Program {
    RtMidiInput midi;
    std::unique_ptr<Application> app;
    explicit Program(SimDevices& d) {
        app = std::make_unique<Application>(PlatformServices{d.events, d.clock, d.port, d.easylase,
                                                             d.serial, midi, d.player, d.canvas,
                                                             d.dialogs, d.files, d.desktop});
        app->startUp();
        app->midiNotes.FormShow();  // showing the window opens MIDI input
    }
    // Chooses the sending client's port in the MIDI tab's device list, as the operator does.
    bool chooseSender() {
        const auto& items = app->form.ComboMidiIn.items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].find(kClient) != std::string::npos) {
                app->guarded([&] { app->form.ComboMidiIn.setItemIndex(static_cast<int>(i)); });
                return app->midiNotes.open;
            }
        return false;
    }
    // Takes what arrived until done() holds or the patience runs out.
    template <class Done>
    bool pumpUntil(Done done) {
        const auto deadline = Clock::now() + kPatience;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
            app->guarded([&] { midi.deliverQueued(); });
        }
        return true;
    }
    // A pitch wheel message (which nothing binds and no show follows) as a marker: once the
    // MIDI tab shows it, every message sent before it has been handled.
    bool marker(RtMidiOut& out, int n) {
        std::vector<unsigned char> wheel{0xE0, static_cast<unsigned char>(n), 0};
        out.sendMessage(&wheel);
        const std::string shown = std::string("Tonh\xF6he LSB: ") + std::to_string(n);
        return pumpUntil([&] { return app->form.PanelMidiInDB1.caption() == shown; });
    }
    // Sends the marker until one arrives: a fresh connection takes a moment.
    bool connect(RtMidiOut& out) {
        const auto deadline = Clock::now() + kPatience;
        std::vector<unsigned char> wheel{0xE0, 127, 0};
        const std::string shown = std::string("Tonh\xF6he LSB: 127");
        while (app->form.PanelMidiInDB1.caption() != shown) {
            if (Clock::now() > deadline) return false;
            out.sendMessage(&wheel);
            for (int i = 0; i < 40 && app->form.PanelMidiInDB1.caption() != shown; ++i) {
                std::this_thread::sleep_for(5ms);
                app->guarded([&] { midi.deliverQueued(); });
            }
        }
        return true;
    }
};

struct Step {
    std::vector<unsigned char> message;
    int sb16;
    bool cb4;
    bool blackout;
};

// Sends each step's message, then a marker, and checks the controls once the marker is in.
void play(Program& p, RtMidiOut& out, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        auto message = s.message;
        out.sendMessage(&message);
        ASSERT_TRUE(p.marker(out, static_cast<int>(i))) << "the marker did not arrive";
        EXPECT_EQ(p.app->form.sb16.position(), s.sb16);
        EXPECT_EQ(p.app->form.Panel30.caption(), std::to_string(s.sb16));  // sb16Change ran
        EXPECT_EQ(p.app->form.cb4.checked(), s.cb4);
        EXPECT_EQ(p.app->form.PanelOutputState.caption() == "BLACKOUT", s.blackout);
    }
}
}  // namespace

TEST(RtMidiInput, MidiLearnThroughADummyJackServerAndAfterARestart) {
    if (::access("/dev/snd/seq", R_OK) == 0)
        GTEST_SKIP() << "SKIPPED: this machine has an ALSA sequencer, which the program's MIDI "
                        "input takes instead of JACK";
    DummyJack server("learn");
    if (server.pid < 0) {
        std::cout << "SKIPPED: jackd is not installed (scripts/setup-debian.sh installs it)\n";
        GTEST_SKIP() << "SKIPPED: jackd is not installed";
    }
    auto out = server.sender(kClient, "pads", kPatience);
    ASSERT_TRUE(out) << "the dummy JACK server did not start";

    SimDevices first;
    std::string file;
    {
        Program p(first);
        ASSERT_EQ(p.midi.service(), "JACK");
        ASSERT_TRUE(p.chooseSender()) << "the sending port is not in the device list";
        ASSERT_TRUE(p.connect(*out)) << "nothing arrived from the sending port";
        file = p.app->settings.startDirectory() + "/" + MidiLearn::kFileName;
        // Learning: the next CC or Note On binds, and moves nothing.
        MidiLearn& learn = p.app->midiLearn;
        const struct {
            const char* control;
            std::vector<unsigned char> message;
        } learned[] = {
            {"sb16", {0xB2, 7, 20}}, {"cb4", {0x91, 40, 100}}, {"BlackoutButton", {0x99, 36, 127}}};
        const int gain = p.app->form.sb16.position();
        for (const auto& l : learned) {
            learn.learn(l.control);
            auto message = l.message;
            out->sendMessage(&message);
            ASSERT_TRUE(p.pumpUntil([&] { return !learn.learning(); })) << l.control;
        }
        ASSERT_EQ(learn.bindings().size(), 3u);
        EXPECT_EQ(learn.bindings()[0].describe(), "CC 7 on channel 3 -> sb16");
        EXPECT_EQ(learn.bindings()[1].describe(), "Note 40 on channel 2 -> cb4");
        EXPECT_EQ(learn.bindings()[2].describe(), "Note 36 on channel 10 -> BlackoutButton");
        EXPECT_EQ(p.app->form.sb16.position(), gain);
        EXPECT_FALSE(p.app->form.cb4.checked());
        // The CC moves the slider over its range; another channel's CC 7 is not bound; a Note
        // On toggles the check box, a Note Off does nothing; the pad clicks BLACKOUT.
        play(p, *out,
             {
                 {{0xB2, 7, 127}, 100, false, false},
                 {{0xB2, 7, 64}, 51, false, false},
                 {{0xB2, 7, 0}, 1, false, false},
                 {{0xB1, 7, 100}, 1, false, false},
                 {{0x91, 40, 100}, 1, true, false},
                 {{0x81, 40, 0}, 1, true, false},
                 {{0x91, 40, 90}, 1, false, false},
                 {{0xB2, 7, 63}, 50, false, false},
                 {{0x99, 36, 127}, 50, false, true},
             });
        EXPECT_EQ(p.app->midiNotes.lastNote, 0);  // the bound notes chose no show
        ASSERT_TRUE(first.files.exists(file));
    }

    // The next run: its own devices and MIDI input, the same files.
    SimDevices next;
    next.files.files = first.files.files;
    Program p(next);
    ASSERT_EQ(p.app->midiLearn.bindings().size(), 3u);
    ASSERT_TRUE(p.chooseSender()) << "the sending port is not in the device list";
    ASSERT_TRUE(p.connect(*out)) << "nothing arrived from the sending port";
    const int gain = p.app->form.sb16.position();
    ASSERT_NE(gain, 100);
    play(p, *out,
         {
             {{0xB1, 7, 127}, gain, false, false},
             {{0xB2, 7, 127}, 100, false, false},
             {{0x91, 40, 1}, 100, true, false},
             {{0x99, 36, 127}, 100, true, true},
         });
    EXPECT_EQ(p.app->midiNotes.lastNote, 0);
}
