// Beam safety on the whole program: blackout from wherever the operator is, the output watchdog
// parking a stalled output from outside the output loop, and the projection zone of the
// converter in use on every point.
#include <gtest/gtest.h>

#include <thread>

#include "LatchedBeam.h"
#include "SimRig.h"
#include "form/VirtualKeys.h"
#include "output/ProjectionZone.h"
#include "platform/PortRouter.h"
#include "platform/sim/RecordingPort.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// A square of lit points: the beam moves, so the scan guard never darkens it.
std::string litSquare() {
    std::string picture;
    for (int i = 0; i < 16; ++i) picture += encodeRecord(2, 60 + (i % 4) * 40, 60 + (i / 4) * 40);
    return picture;
}
}  // namespace

TEST(Blackout, ParksAtOnceAndKeepsTheBeamDarkUntilArmed) {
    struct Case {
        const char* name;
        // Starts something that lights the beam, and arranges the blackout while it runs.
        void (*begin)(SimRig& rig, std::function<void()> blackout);
    };
    const Case cases[] = {
        {"during the output loop",
         [](SimRig& rig, std::function<void()> blackout) {
             rig.after(50, blackout);
             rig.app->guarded([&] { rig.form().Button1.click(); });
         }},
        {"inside a message box shown while the output runs",
         [](SimRig& rig, std::function<void()> blackout) {
             rig.dialogs.onMessage = [blackout](const std::string&, Answer) { blackout(); };
             rig.after(50, [&rig] { rig.app->reportError("Look here"); });
             rig.app->guarded([&] { rig.form().Button1.click(); });
         }},
        {"during the Lissajous figure",
         [](SimRig& rig, std::function<void()> blackout) {
             rig.after(150, blackout);  // the figure begins after Stop's 60 ms of centring
             rig.app->guarded([&] { rig.form().cb12.click(); });
         }},
    };
    for (const auto& c : cases)
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byKey ? ", by the Pause key" : ", by the button"));
            SimRig rig;
            rig.loadShow({litSquare()}, 150, 0);
            size_t pointsAtBlackout = 0;
            c.begin(rig, [&] {
                pointsAtBlackout = latched(rig.port.writes).size();
                if (byKey)
                    rig.app->FormKeyDown(kPause);
                else
                    rig.form().BlackoutButton.click();
            });
            auto points = latched(rig.port.writes);
            ASSERT_GT(pointsAtBlackout, 20u);
            EXPECT_TRUE(litFrom(points, 0));
            // The very next latched point is the park, and nothing lit follows.
            ASSERT_GT(points.size(), pointsAtBlackout);
            EXPECT_FALSE(points[pointsAtBlackout].lit);
            EXPECT_FALSE(litFrom(points, pointsAtBlackout));
            EXPECT_EQ(rig.state().running, 0);
            EXPECT_FALSE(rig.form().cb12.checked());
            EXPECT_EQ(rig.form().PanelOutputState.caption(), "BLACKOUT");
            EXPECT_TRUE(rig.form().ArmButton.enabled());

            // Start while blacked out: the show runs, but dark.
            const size_t beforeStart = latched(rig.port.writes).size();
            rig.startAndStopAfter(100);
            points = latched(rig.port.writes);
            EXPECT_GT(points.size(), beforeStart + 100);
            EXPECT_FALSE(litFrom(points, beforeStart));

            // Armed, the beam lights again.
            rig.form().ArmButton.click();
            EXPECT_EQ(rig.form().PanelOutputState.caption(), "Armed");
            EXPECT_FALSE(rig.form().ArmButton.enabled());
            const size_t beforeArmed = latched(rig.port.writes).size();
            rig.startAndStopAfter(100);
            EXPECT_TRUE(litFrom(latched(rig.port.writes), beforeArmed));
        }
}

// BLACKOUT and Stop from another thread (a remote listener's) while the window thread is held in
// a message box: the beam parks at once and no point is lit after it, though the window thread
// only comes to the queued command once the box has closed and the show loop has gone on; the
// blackout's latch then holds until Arm, the Stop's until the window thread has carried it out.
TEST(Blackout, FromAnotherThreadInsideABoxItHoldsUntilTheWindowThreadCarriesItOut) {
    for (const bool isBlackout : {true, false}) {
        SCOPED_TRACE(isBlackout ? "BLACKOUT" : "Stop");
        SimRig rig;
        rig.loadShow({litSquare()}, 150, 0);
        size_t pointsAtIt = 0;
        bool posted = false;
        rig.dialogs.onMessage = [&](const std::string&, Answer) {
            pointsAtIt = latched(rig.port.writes).size();
            std::thread([&] {
                if (isBlackout)
                    rig.app->converters.emergencyBlackout();
                else
                    rig.app->converters.emergencyStop();
            }).join();
            // The queued command, 30 ms of the show after the box has closed.
            rig.after(30, [&] {
                posted = true;
                if (isBlackout)
                    rig.app->blackout();
                else
                    rig.form().Button2.click();
            });
        };
        rig.after(50, [&rig] { rig.app->reportError("Look here"); });
        rig.app->guarded([&] { rig.form().Button1.click(); });
        ASSERT_TRUE(posted);
        auto points = latched(rig.port.writes);
        ASSERT_GT(pointsAtIt, 20u);
        EXPECT_TRUE(litFrom(points, 0));
        ASSERT_GT(points.size(), pointsAtIt);
        EXPECT_FALSE(litFrom(points, pointsAtIt));
        EXPECT_EQ(rig.state().running, 0);
        const size_t before = latched(rig.port.writes).size();
        rig.startAndStopAfter(100);
        points = latched(rig.port.writes);
        ASSERT_GT(points.size(), before + 100);
        // After a blackout a Start plays dark until Arm; after a Stop it lights again.
        EXPECT_EQ(litFrom(points, before), !isBlackout);
    }
}

TEST(Watchdog, ParksAStalledOutputFromOutsideAndResumesDark) {
    struct Case {
        const char* name;
        int stallMs;
        bool stopFirst;  // the stall comes after Stop: the beam is parked already
        bool parks;
    };
    const Case cases[] = {
        {"a stall of 300 ms while lit", 300, false, true},
        {"a stall of 60 ms, below the limit", 60, false, false},
        {"a stall of 300 ms after Stop", 300, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        rig.loadShow({litSquare()}, 150, 0);
        // The checker outside the output loop, as a real run's thread does it every 10 ms.
        int64_t parkedAtMs = -1;
        rig.vclock.setAlarm(10'000'000, [&] {
            const long before = rig.app->converters.watchdog().acted();
            rig.app->checkWatchdog(rig.clock.nowMs());
            if (rig.app->converters.watchdog().acted() != before) parkedAtMs = rig.clock.nowMs();
        });
        int64_t stallStartMs = 0;
        size_t writesBeforeStall = 0, writesAfterStall = 0, pointsAfterStall = 0;
        rig.after(50, [&] {
            if (c.stopFirst) rig.form().Button2.click();
            stallStartMs = rig.clock.nowMs();
            writesBeforeStall = rig.port.writes.size();
            rig.clock.sleepMs(c.stallMs);  // a handler that blocks the window thread
            writesAfterStall = rig.port.writes.size();
            pointsAfterStall = latched(rig.port.writes).size();
        });
        rig.startAndStopAfter(500);
        rig.vclock.setAlarm(0, nullptr);

        EXPECT_EQ(rig.app->converters.watchdog().acted(), c.parks ? 1 : 0);
        if (!c.parks) {
            EXPECT_EQ(writesAfterStall, writesBeforeStall);
            continue;
        }
        // Parked within the limit and one check period after the last point.
        EXPECT_GE(parkedAtMs - stallStartMs, 100);
        EXPECT_LE(parkedAtMs - stallStartMs, 110);
        // The park, written during the stall: the blanking line high on the control port.
        ASSERT_EQ(writesAfterStall, writesBeforeStall + 1);
        EXPECT_EQ(rig.port.writes[writesBeforeStall].port, 956 + 2);
        EXPECT_EQ(rig.port.writes[writesBeforeStall].value, 1);
        // The output goes on by itself; its first point is dark, then the picture lights again.
        const auto points = latched(rig.port.writes);
        ASSERT_GT(points.size(), pointsAfterStall + 20);
        EXPECT_FALSE(points[pointsAfterStall].lit);
        EXPECT_TRUE(litFrom(points, pointsAfterStall + 1));
        // What it parked and when, on the checker's clock (the time of day on a real run).
        rig.app->timeOfDay = [](int64_t ms) { return "t=" + std::to_string(ms); };
        rig.app->showSafetyState();
        EXPECT_NE(rig.form().PanelSafety.caption().find(
                      "Watchdog parked a stalled output 1x (the parallel port (Hex 3BC), last at "
                      "t=" +
                      std::to_string(parkedAtMs) + ")"),
                  std::string::npos)
            << rig.form().PanelSafety.caption();
    }
}

TEST(Watchdog, AnEmergencyParkFromAnotherThreadWritesTheParkFromWhatTheLastWriteLeft) {
    // Both wirings, with and without "Invert Blank": the bytes are those of the park the window
    // thread writes, from the atomics the last point left (the controls are not read).
    struct Case {
        const char* name;
        bool switchPcb, inverted;
        std::vector<RecordingPort::Write> park;
    };
    const Case cases[] = {
        {"normal wiring", false, false, {{958, 1}}},
        {"normal wiring, inverted", false, true, {{958, 0}}},
        {"Switch-PCB wiring",
         true,
         false,
         {{956, 1}, {958, 5}, {958, 13}, {956, 0}, {958, 8}, {958, 13}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        rig.loadShow({litSquare()}, 150, 0);  // the show's header sets "Invert Blank"
        rig.form().cb38.setChecked(c.switchPcb);
        rig.form().cb37.setChecked(c.inverted);
        bool litBefore = false;
        std::size_t writesBefore = 0;
        rig.after(50, [&] {
            litBefore = rig.app->converters.current().mayBeLit();
            writesBefore = rig.port.writes.size();
            std::thread([&] { rig.app->converters.emergencyPark(); }).join();
            EXPECT_FALSE(rig.app->converters.current().mayBeLit());
            const std::vector<RecordingPort::Write> written(
                rig.port.writes.begin() + static_cast<long>(writesBefore), rig.port.writes.end());
            EXPECT_EQ(written, c.park);
        });
        rig.startAndStopAfter(60);
        EXPECT_TRUE(litBefore);
    }
}

TEST(Watchdog, AWriteFromAnotherThreadReachesOnlyARealPort) {
    RecordingPort device;
    std::vector<RecordingPort::Write> tapped;
    PortRouter router;
    router.tap = [&](std::uint16_t p, std::uint8_t v) { tapped.push_back({p, v}); };
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "a real port" : "the virtual converter");
        device.writes.clear();
        tapped.clear();
        router.use(&device, hardware);
        std::thread([&] { router.emergencyOut(958, 1); }).join();
        EXPECT_EQ(device.writes.size(), hardware ? 1u : 0u);
        EXPECT_TRUE(tapped.empty());  // the trace belongs to the window thread
        router.emergencyOut(958, 1);  // on the window thread: as any write
        EXPECT_EQ(tapped.size(), 1u);
    }
}

TEST(ProjectionZones, TheZoneOfTheConverterInUseMovesAndMasksEveryPoint) {
    struct Case {
        const char* name;
        const char* key;  // the converter whose zone is set
        ZoneSettings zone;
        // Where the picture's point 60,60 lands, and whether it is lit.
        int x, y;
        bool lit;
    };
    ZoneSettings flipped;
    flipped.flipHorizontal = true;
    ZoneSettings shifted;
    shifted.offsetX = 10;
    shifted.offsetY = -20;
    ZoneSettings masked;
    masked.masks = {{{40, 40}, {80, 40}, {80, 80}, {40, 80}}};
    const Case cases[] = {
        {"no zone", "parallel", ZoneSettings{}, 60, 60, true},
        {"flipped horizontally", "parallel", flipped, 195, 60, true},
        {"shifted", "parallel", shifted, 70, 40, true},
        {"inside a mask", "parallel", masked, 60, 60, false},
        {"the USB converter's zone leaves the port alone", "usb", flipped, 60, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        rig.app->converters.setZone(c.key, c.zone);
        // A picture of two points far apart, so that the scan guard leaves both alone.
        rig.loadShow({encodeRecord(2, 60, 60) + encodeRecord(2, 200, 200)}, 150, 0);
        rig.startAndStopAfter(50);
        int seen = 0;
        for (const auto& p : latched(rig.port.writes)) {
            if (p.x == c.x && p.y == c.y) {
                ++seen;
                EXPECT_EQ(p.lit, c.lit);
            }
        }
        EXPECT_GT(seen, 10);
    }
}
