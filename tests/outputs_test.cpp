// Outputs beside the port menu's choice: every enabled output plays the same passes through its
// own zone and scan guard, BLACKOUT and the emergency park reach all of them, and each one's
// watchdog stops its own hung converter only.
#include <gtest/gtest.h>

#include <map>

#include "SimRig.h"
#include "app/OutputsSetup.h"
#include "output/ColourCalibration.h"
#include "output/VirtualFrameStream.h"
#include "platform/linux/PosixNetTransport.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

struct OutputsRig : SimRig {
    PosixNetTransport transport;
    OutputsSetup outputs{*app, transport, false, nullptr};
    std::map<std::string, std::vector<std::vector<NetPoint>>> frames;
    std::map<std::string, int> stops;

    OutputsRig() {
        outputs.onVirtualFrame = [this](const std::string& name, const std::vector<NetPoint>& f,
                                        std::uint32_t) { frames[name].push_back(f); };
        outputs.onVirtualStop = [this](const std::string& name) { ++stops[name]; };
        // A square of four lit points, at 1,000 points per second: 4 ms a pass.
        loadShow({encodeRecord(2, 60, 60) + encodeRecord(4, 190, 60) + encodeRecord(8, 190, 190) +
                  encodeRecord(2, 60, 190)},
                 100, 0);
        app->converters.setClock([this] { return clock.nowMs() * 1000; });
        // The watchdogs' checker, as a real run's thread does it every 10 ms.
        vclock.setAlarm(10'000'000, [this] { app->checkWatchdog(clock.nowMs()); });
    }
    ~OutputsRig() { vclock.setAlarm(0, nullptr); }
    Output& add(const std::string& name) {
        OutputSettings s;
        s.name = name;
        s.device = "virtual";
        std::string why;
        EXPECT_TRUE(outputs.add(s, why)) << why;
        return *app->converters.output(name);
    }
    void zone(const std::string& name, const ZoneSettings& z) {
        app->converters.setZone(app->converters.output(name)->zoneKey(), z);
    }
};

// The points of the show's pass mapped through a zone, as an output must play them.
std::vector<NetPoint> mapped(const std::vector<NetPoint>& pass, const ZoneSettings& z) {
    ProjectionZone zone;
    zone.set(z);
    std::vector<NetPoint> out;
    for (const NetPoint& p : pass) {
        const auto m = zone.map(p.x, p.y);
        out.push_back({static_cast<std::uint8_t>(m.x), static_cast<std::uint8_t>(m.y),
                       m.masked ? std::uint8_t{1} : p.colour});
    }
    return out;
}

}  // namespace

TEST(Outputs, EachOutputPlaysTheSamePassesThroughItsOwnZone) {
    OutputsRig rig;
    rig.add("plain");
    rig.add("small");
    rig.add("masked");
    rig.add("wrap");
    ZoneSettings small;
    small.sizeX = 50;
    small.rotation = 90;
    small.offsetY = 12;
    rig.zone("small", small);
    ZoneSettings masked;
    masked.flipVertical = true;
    masked.masks = {{{150, 0}, {255, 0}, {255, 100}, {150, 100}}};  // the top right corner
    rig.zone("masked", masked);
    // A mask across the line from the pass's last point back to its first only.
    ZoneSettings wrap;
    wrap.masks = {{{40, 100}, {80, 100}, {80, 150}, {40, 150}}};
    rig.zone("wrap", wrap);
    // The frames play 100 ms after their passes (the show clock's latency), all outputs together.
    rig.startAndStopAfter(200);

    ASSERT_GE(rig.frames["plain"].size(), 5u);
    const std::vector<NetPoint>& pass = rig.frames["plain"][1];
    ASSERT_EQ(pass.size(), 4u);
    EXPECT_EQ(pass[0], (NetPoint{60, 60, 2}));
    EXPECT_EQ(pass[2], (NetPoint{190, 190, 8}));
    ASSERT_EQ(rig.frames["small"].size(), rig.frames["plain"].size());
    EXPECT_EQ(rig.frames["small"][1], mapped(pass, small));
    // The mask darkens the point that the flip carries into it, and only that one; the lines to
    // and from it are cut at the mask's edge (y 100 and x 150, the cells beside them): lit up to
    // the edge in the colour of the point the line goes to, then dark; dark from the edge, then
    // lit in the colour of the point it leaves. The cut points take the beam's time, so fewer
    // frames play.
    ASSERT_GE(rig.frames["masked"].size(), 3u);
    const std::vector<NetPoint> cut{{60, 195, 2}, {190, 195, 4}, {190, 101, 8}, {190, 101, 1},
                                    {190, 65, 1}, {149, 65, 1},  {149, 65, 8},  {60, 65, 2}};
    EXPECT_EQ(rig.frames["masked"][1], cut);
    EXPECT_EQ(rig.frames["masked"][2], cut);
    // The converter replays the frame: its line back to the first point is cut at the end.
    ASSERT_GE(rig.frames["wrap"].size(), 3u);
    const std::vector<NetPoint> wrapped{{60, 60, 2},  {190, 60, 4}, {190, 190, 8}, {60, 190, 2},
                                        {60, 151, 2}, {60, 151, 1}, {60, 99, 1},   {60, 99, 2}};
    EXPECT_EQ(rig.frames["wrap"][1], wrapped);
    EXPECT_EQ(rig.frames["wrap"][2], wrapped);
}

TEST(Outputs, BlackoutAndTheEmergencyParkStopEveryOutputAndKeepThemDark) {
    for (const bool emergency : {false, true}) {
        SCOPED_TRACE(emergency ? "emergency park" : "blackout");
        OutputsRig rig;
        rig.add("a");
        rig.add("b");
        std::size_t framesThen = 0;
        int stopsSoon = 0;
        rig.after(150, [&] {
            if (emergency) {
                rig.app->converters.emergencyPark();
            } else {
                rig.app->blackout();
            }
            framesThen = rig.frames["a"].size();
        });
        // The players stop their converters at their next round.
        rig.after(152, [&] { stopsSoon = rig.stops["a"] + rig.stops["b"]; });
        rig.startAndStopAfter(400);
        // BLACKOUT stops the show: a new Start plays on dark until armed.
        if (!emergency) {
            stopsSoon = rig.stops["a"] + rig.stops["b"];
            rig.startAndStopAfter(300);
        }
        EXPECT_EQ(stopsSoon, 2);
        for (const char* name : {"a", "b"}) {
            SCOPED_TRACE(name);
            ASSERT_GT(rig.frames[name].size(), 0u);
        }
        // After a blackout the show runs on dark on every output until armed; after the
        // emergency park the next frames play again (nothing latched it).
        bool litAfter = false;
        for (std::size_t i = framesThen + 1; i < rig.frames["a"].size(); ++i)
            for (const NetPoint& p : rig.frames["a"][i]) litAfter |= isLit(p.colour);
        EXPECT_GT(rig.frames["a"].size(), framesThen + 1);
        EXPECT_EQ(litAfter, emergency);
    }
}

TEST(Outputs, AHungConverterTripsItsOwnWatchdogOnly) {
    OutputsRig rig;
    Output& steady = rig.add("steady");
    Output& hung = rig.add("hung");
    const int64_t startMs = rig.clock.nowMs();
    rig.after(120, [&] { rig.outputs.hang("hung", 150); });
    // 4 ms frames: the watchdog stops the hung converter after 100 ms and a frame, not before.
    std::size_t stopsAt190 = 0, stopsAt260 = 0;
    rig.after(190, [&] { stopsAt190 = static_cast<std::size_t>(rig.stops["hung"]); });
    rig.after(260, [&] { stopsAt260 = static_cast<std::size_t>(rig.stops["hung"]); });
    // The hang ends at 270 ms: the converter plays the show again, the frames handed over since
    // its stop 100 ms (the show clock's latency) after them.
    std::size_t framesAt280 = 0;
    rig.after(280, [&] { framesAt280 = rig.frames["hung"].size(); });
    rig.startAndStopAfter(400);
    EXPECT_EQ(stopsAt190, 0u);
    EXPECT_EQ(stopsAt260, 1u);
    EXPECT_EQ(hung.watchdogActed(), 1);
    EXPECT_GT(rig.frames["hung"].size(), framesAt280 + 10);
    EXPECT_EQ(steady.watchdogActed(), 0);
    EXPECT_EQ(rig.app->converters.watchdog().acted(), 0);
    // The steady one played on throughout: a frame for every pass.
    EXPECT_GT(rig.frames["steady"].size(), 50u);
    rig.app->timeOfDay = [](int64_t ms) { return "t=" + std::to_string(ms); };
    rig.app->showSafetyState();
    EXPECT_NE(rig.form().PanelSafety.caption().find(
                  "hung: watchdog stopped a hung converter 1x (last at t=" +
                  std::to_string(hung.watchdogActedAtMs()) + ")"),
              std::string::npos)
        << rig.form().PanelSafety.caption();
    // Stopped between the looks at 190 and 260 ms.
    EXPECT_GT(hung.watchdogActedAtMs() - startMs, 190);
    EXPECT_LE(hung.watchdogActedAtMs() - startMs, 260);
}

TEST(Outputs, StopsAreNoStallsOfThePortMenusChoice) {
    // Stop comes while a point is paced (the port's wait runs the operator's events): the park
    // it makes leaves nothing lit, whatever the point was, and the watchdog has nothing to
    // watch after it. Start and Stop again and again, with outputs beside the port and without.
    for (const int outputs : {0, 2}) {
        SCOPED_TRACE(std::to_string(outputs) + " outputs");
        OutputsRig rig;
        for (int i = 0; i < outputs; ++i) rig.add("o" + std::to_string(i));
        for (int round = 0; round < 6; ++round) {
            rig.startAndStopAfter(60 + 7 * round);
            // The parked beam stays so for longer than the watchdog's limit.
            rig.clock.sleepMs(300);
        }
        EXPECT_EQ(rig.app->converters.watchdog().acted(), 0);
        EXPECT_EQ(rig.app->converters.outputWatchdogActed(), 0);
        rig.app->showSafetyState();
        EXPECT_EQ(rig.form().PanelSafety.caption(), "");
    }
}

TEST(Outputs, EachOutputHasItsOwnScanGuard) {
    OutputsRig rig;
    rig.add("spread");
    rig.add("still");
    // A zone of size 0 puts every point on the centre: a still beam there, lit for 4 ms a pass.
    ZoneSettings still;
    still.sizeX = still.sizeY = 0;
    rig.zone("still", still);
    rig.startAndStopAfter(250);
    ASSERT_GT(rig.frames["still"].size(), 10u);
    const auto lit = [](const std::vector<NetPoint>& f) {
        int n = 0;
        for (const NetPoint& p : f) n += isLit(p.colour);
        return n;
    };
    EXPECT_EQ(lit(rig.frames["still"].back()), 0);
    EXPECT_EQ(lit(rig.frames["spread"].back()), 4);
    EXPECT_GT(rig.app->converters.output("still")->scanGuard().acted(), 0);
    EXPECT_EQ(rig.app->converters.output("spread")->scanGuard().acted(), 0);
    EXPECT_EQ(rig.app->converters.scanGuard().acted(), 0);
}

TEST(Outputs, ADisabledOutputIsParkedAndGetsNothingUntilEnabled) {
    OutputsRig rig;
    Output& o = rig.add("o");
    std::size_t whenOff = 0, whenOn = 0;
    rig.after(120, [&] {
        OutputSettings s = o.settings();
        s.enabled = false;
        o.setSettings(s);
        whenOff = rig.frames["o"].size();
    });
    rig.after(160, [&] {
        whenOn = rig.frames["o"].size();
        OutputSettings s = o.settings();
        s.enabled = true;
        o.setSettings(s);
    });
    rig.startAndStopAfter(350);
    EXPECT_EQ(rig.stops["o"], 2);    // disabled, then Stop
    EXPECT_LE(whenOn, whenOff + 1);  // at most the frame already handed over
    EXPECT_GT(rig.frames["o"].size(), whenOn + 5);
    EXPECT_EQ(o.stateText(), "Parked");
}

TEST(Outputs, NamesAreUniqueAndTheListIsBounded) {
    OutputsRig rig;
    std::string why;
    OutputSettings s;
    s.device = "virtual";
    EXPECT_FALSE(rig.outputs.add(s, why));
    EXPECT_EQ(why, "An output needs a name.");
    for (std::size_t i = 0; i < Converters::kMaxOutputs; ++i) {
        s.name = "o" + std::to_string(i);
        ASSERT_TRUE(rig.outputs.add(s, why)) << why;
    }
    s.name = "o0";
    EXPECT_FALSE(rig.outputs.add(s, why));
    EXPECT_EQ(why, "There is an output named o0 already.");
    s.name = "one more";
    EXPECT_FALSE(rig.outputs.add(s, why));
    EXPECT_EQ(why, "There are 32 outputs already.");
    rig.outputs.remove("o5");
    EXPECT_TRUE(rig.outputs.add(s, why)) << why;
    s.name = "bad";
    s.device = "etherdream:";
    EXPECT_FALSE(rig.outputs.add(s, why));
    // One converter, one output: the USB EasyLase cannot play as two.
    OutputSettings usb;
    usb.device = "usb";
    usb.name = "usb one";
    rig.outputs.remove("one more");
    EXPECT_TRUE(rig.outputs.add(usb, why)) << why;
    EXPECT_TRUE(rig.app->converters.usb().output());
    usb.name = "usb two";
    EXPECT_FALSE(rig.outputs.add(usb, why));
    EXPECT_EQ(why, "The USB EasyLase plays as the output usb one already.");
    rig.outputs.remove("usb one");
    EXPECT_FALSE(rig.app->converters.usb().output());
    EXPECT_FALSE(checkOutputDevice("laserbox").empty());
    EXPECT_TRUE(checkOutputDevice("virtual:x").empty());
    EXPECT_TRUE(checkOutputDevice("usb").empty());
}

TEST(Outputs, AnOutputsColourCalibrationReachesItsConvertersStream) {
    // A stream that keeps the levels it is given and the frames it is handed.
    struct LevelsStream final : NetStream {
        ColourLevels* seen;
        explicit LevelsStream(ColourLevels* s) : seen(s) {}
        bool open(const std::string&, std::uint16_t) override { return true; }
        void setPointRate(std::uint32_t) override {}
        bool submit(const model::Frame&) override { return true; }
        bool needsMore() const override { return true; }
        bool poll(std::int64_t) override { return true; }
        void stop() override {}
        void close() override {}
        const std::string& error() const override { return none; }
        void setOnError(std::function<void(const std::string&)>) override {}
        void setColourLevels(const ColourLevels& levels) override { *seen = levels; }
        std::string none;
    };
    SimRig rig;
    ColourLevels seen;
    OutputSettings s;
    s.name = "calibrated";
    s.device = "virtual";
    s.colour.channels[1].gain = 50;
    s.colour.powerLimit = 40;
    auto converter = std::make_unique<NetworkConverter>(std::make_unique<LevelsStream>(&seen),
                                                        "test", rig.clock, rig.events, false);
    converter->open("test", 0);
    NetworkConverter* n = converter.get();
    Output o(s, "virtual:calibrated", std::move(converter));
    n->point(10, 10, 2);
    n->endPass();
    EXPECT_EQ(seen, levelsOf(s.colour));
    EXPECT_EQ(seen.on[0], 26214);  // the power limit: 40 % of full
    // New settings reach the stream with the next frame.
    s.colour.powerLimit = 100;
    o.setSettings(s);
    n->point(10, 10, 2);
    n->endPass();
    EXPECT_EQ(seen.on[0], 65535);
    EXPECT_EQ(seen.on[1], 32768);
}

TEST(Outputs, AimingOneOutputAloneAndFindingOneByItsBorder) {
    OutputsRig rig;
    rig.add("aimed");
    rig.add("other");
    const auto lit = [](const std::vector<NetPoint>& f) {
        int n = 0;
        for (const NetPoint& p : f) n += isLit(p.colour);
        return n;
    };
    rig.after(1, [&] { ASSERT_TRUE(rig.app->converters.solo("aimed")); });
    rig.after(150, [&] {
        EXPECT_TRUE(rig.app->converters.solo(""));
        EXPECT_FALSE(rig.app->converters.solo("nobody"));
        EXPECT_TRUE(rig.app->converters.identify("other", 300));
    });
    rig.startAndStopAfter(700);
    // While aimed alone: the other output and the port play dark, the aimed one lit.
    ASSERT_GT(rig.frames["other"].size(), 5u);
    EXPECT_EQ(lit(rig.frames["other"][1]), 0);
    EXPECT_EQ(lit(rig.frames["aimed"][1]), 4);
    // Identify: the border (65 points, 64 of them lit) follows the pass, lit every other 250 ms
    // (a pass with it lasts longer: fewer of them), only on the output asked for, and after
    // 300 ms it is gone.
    std::size_t withBorder = 0;
    for (const auto& f : rig.frames["other"]) {
        if (f.size() != 4 + 65) continue;
        ++withBorder;
        EXPECT_EQ(lit(std::vector<NetPoint>(f.begin() + 4, f.end())), 64);
        EXPECT_EQ(f[4], (NetPoint{0, 0, 1}));
        EXPECT_EQ(f[4 + 16], (NetPoint{255, 0, 14}));
        EXPECT_EQ(f[4 + 48], (NetPoint{0, 255, 14}));
    }
    EXPECT_GE(withBorder, 3u);
    EXPECT_EQ(rig.frames["other"].back().size(), 4u);
    for (const auto& f : rig.frames["aimed"]) EXPECT_EQ(f.size(), 4u);
}

TEST(Outputs, AimingPlaysThePictureWithoutTheShowsMovements) {
    // Every movement of the show on (Rotate right, pumping, both mirrors, Invert X and Y, Swap
    // X / Y, Invert Blank), or none: while aiming, the aimed output plays the same points either
    // way; without aiming the movements show. The controls keep their values throughout.
    struct Case {
        const char* name;
        void (*aim)(OutputsRig& rig);
        bool aiming;
    } cases[] = {
        {"the test pattern", [](OutputsRig& r) { r.form().ScannerTestPattern1.click(); }, true},
        {"Alone", [](OutputsRig& r) { ASSERT_TRUE(r.app->converters.solo("aimed")); }, true},
        {"Identify",
         [](OutputsRig& r) { ASSERT_TRUE(r.app->converters.identify("aimed", 60'000)); }, true},
        {"a show, not aiming", [](OutputsRig&) {}, false},
        {"a show after the test pattern",
         [](OutputsRig& r) {
             r.form().ScannerTestPattern1.click();
             r.form().FileListBox1.setFolder("/shows");
             r.form().FileListBox1.setItemIndex(0);  // the square again
             r.form().FileListBox1.click();
         },
         false},
    };
    auto setMovements = [](TForm1& f, bool on) {
        for (CheckBox* c : {&f.cb33, &f.cb4, &f.cb5, &f.cb9, &f.cb10, &f.cb11, &f.cb37})
            c->setChecked(on);
        f.sb17.setPosition(on ? 3 : 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<NetPoint>> played[2];
        for (const bool on : {false, true}) {
            OutputsRig rig;
            rig.add("aimed");
            c.aim(rig);
            setMovements(rig.form(), on);
            rig.startAndStopAfter(3000);  // the test pattern's pass takes some 0.4 s
            for (auto f : rig.frames["aimed"]) {
                // An identified output's border follows the pass's own points.
                if (f.size() > 65 && std::string(c.name) == "Identify") f.resize(f.size() - 65);
                played[on].push_back(f);
            }
            ASSERT_GT(played[on].size(), 4u);
            // Nothing the operator set was changed.
            EXPECT_EQ(rig.form().cb33.checked(), on);
            EXPECT_EQ(rig.form().cb37.checked(), on);
            EXPECT_EQ(rig.form().sb17.position(), on ? 3 : 0);
        }
        const std::size_t n = std::min(played[0].size(), played[1].size());
        played[0].resize(n);
        played[1].resize(n);
        if (c.aiming)
            EXPECT_EQ(played[1], played[0]);
        else
            EXPECT_NE(played[1], played[0]);
    }
}

TEST(Outputs, ADamagedBlockOfTheOutputsFileIsToldAtStartUpAndInTheSafetyPanel) {
    // The second block holds a line that is no key=value: that output is skipped and plays
    // nowhere. The start-up message says so with the file's line, as it does for the zones
    // file, and the safety panel names the output that stays dark, with where and why.
    SimRig rig(false);
    rig.files.folders.insert("/");
    rig.files.files["/work/3.1-outputs.dat"] =
        "output=left\r\ndevice=virtual:a\r\noutput=right\r\ndevice=virtual:b\r\nbogus\r\n";
    rig.app->readsOutputsFile = true;
    rig.app->startUp();
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    const std::string& message = rig.dialogs.messages[0];
    EXPECT_NE(message.find("The outputs of /work/3.1-outputs.dat are not all as written:"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("3.1-outputs.dat line 5: 'bogus' is not a key=value line; the output "
                           "'right' is skipped"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("does not play (its projector stays dark)"), std::string::npos);
    ASSERT_EQ(rig.app->keptOutputs.outputs.size(), 1u);
    rig.app->showSafetyState();
    EXPECT_EQ(rig.form().PanelSafety.caption(),
              "right: dark, its block of the outputs file is damaged (3.1-outputs.dat line 5: "
              "'bogus' is not a key=value line)");
    // A whole file says nothing.
    SimRig whole(false);
    whole.files.folders.insert("/");
    whole.files.files["/work/3.1-outputs.dat"] = "output=left\r\ndevice=virtual\r\n";
    whole.app->readsOutputsFile = true;
    whole.app->startUp();
    EXPECT_TRUE(whole.dialogs.messages.empty());
    whole.app->showSafetyState();
    EXPECT_EQ(whole.form().PanelSafety.caption(), "");
}

TEST(Outputs, AnOutputWhoseConverterTakesNoFramesIsNamedAndPlaysAgainWhenItTakesThem) {
    // Its watchdog is off, so nothing stops the converter that hangs for 2 s: a second after it
    // took its last frame it is said to take none, in its state and in the safety panel.
    OutputsRig rig;
    Output& stuck = rig.add("stuck");
    OutputSettings s = stuck.settings();
    s.watchdogMs = 0;
    stuck.setSettings(s);
    rig.after(300, [&] { rig.outputs.hang("stuck", 2000); });
    std::string stateSoon, stateLater, safetyLater;
    rig.after(1000, [&] {
        rig.app->converters.poll();
        stateSoon = stuck.stateText();
    });
    rig.after(1600, [&] {
        rig.app->converters.poll();
        stateLater = stuck.stateText();
        rig.app->showSafetyState();
        safetyLater = rig.form().PanelSafety.caption();
    });
    std::size_t framesAfterHang = 0;
    rig.after(2350, [&] { framesAfterHang = rig.frames["stuck"].size(); });
    std::string stateAfter;
    rig.after(2700, [&] {
        rig.app->converters.poll();
        stateAfter = stuck.stateText();
    });
    rig.startAndStopAfter(2800);
    EXPECT_EQ(stateSoon, "Playing");
    EXPECT_EQ(stateLater, "Takes no frames");
    EXPECT_EQ(safetyLater, "stuck: Takes no frames");
    // After the hang it plays again.
    EXPECT_EQ(stateAfter, "Playing");
    EXPECT_GT(rig.frames["stuck"].size(), framesAfterHang + 10);
}

TEST(Outputs, TheConverterInUseThatTakesNoFramesIsNamedInThePanels) {
    // A frame converter in use in place of the port menu's choice that hangs for 2 s: the output
    // state, the port panel and the safety panel say that it takes no frames, not that it runs.
    OutputsRig rig;
    auto stream = std::make_unique<VirtualFrameStream>();
    VirtualFrameStream* hanging = stream.get();
    auto converter = std::make_unique<NetworkConverter>(std::move(stream), "Virtual in use",
                                                        rig.clock, rig.events, false);
    ASSERT_TRUE(converter->open("virtual", 0));
    rig.app->converters.useNetwork(std::move(converter));
    rig.after(300, [&] { hanging->hangUntil(rig.clock.nowMs() * 1000 + 2'000'000); });
    std::string stateSoon, state, port, safety, stateAfter;
    rig.after(1000, [&] {
        rig.app->showSafetyState();
        stateSoon = rig.form().PanelOutputState.caption();
    });
    rig.after(1600, [&] {
        rig.app->showSafetyState();
        state = rig.form().PanelOutputState.caption();
        port = rig.form().Panel8.caption();
        safety = rig.form().PanelSafety.caption();
    });
    rig.after(2700, [&] {
        rig.app->showSafetyState();
        stateAfter = rig.form().PanelOutputState.caption();
    });
    rig.startAndStopAfter(2800);
    EXPECT_EQ(stateSoon, "Running");
    EXPECT_EQ(state, "No frames");
    EXPECT_EQ(port, "Virtual in use - takes no frames");
    EXPECT_EQ(safety, "Virtual in use takes no frames (none taken for 1 s)");
    EXPECT_EQ(stateAfter, "Running");
    EXPECT_EQ(rig.form().Panel8.caption(), "Virtual in use");
}
