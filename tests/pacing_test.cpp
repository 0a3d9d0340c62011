// Catching up late points on the whole program: the rate the operator sees through stalls of
// the machine, and the menu choice remembered beside the settings file.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "app/PacingChoice.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
std::string rec(int c, int x, int y) { return encodeRecord(c, x, y); }
}  // namespace

TEST(Pacing, CatchingUpHoldsTheRateOnTheOutputSpeedDisplayThroughShortStalls) {
    // 10,000 points/s, with or without the machine stalling the output for 1 ms every 30 ms.
    // Counting each point from the last one left runs a little fast here (the simulated counter
    // costs less than the five readings allowed for) and loses every stall; catching up keeps
    // the set rate and makes up each stall within a few milliseconds.
    const struct {
        bool catchUp, stalls;
        int minPps, maxPps;
    } rows[] = {
        {false, false, 10450, 10550},
        {false, true, 10100, 10250},
        {true, false, 9995, 10005},
        {true, true, 9995, 10005},
    };
    for (const auto& row : rows) {
        SimRig rig;
        rig.loadShow({rec(2, 10, 10) + rec(2, 20, 20) + rec(2, 30, 30)}, 1000);
        PacingChoice pacing(*rig.app, false);
        if (row.catchUp) rig.form().CatchUp1.click();
        EXPECT_EQ(rig.form().CatchUp1.checked(), row.catchUp);
        if (row.stalls)
            for (int t = 15; t < 3100; t += 30) rig.after(t, [&] { rig.clock.sleepMs(1); });
        std::string shown;
        rig.after(3100, [&] { shown = rig.form().Panel52.caption(); });
        rig.startAndStopAfter(3200);
        ASSERT_GE(shown.size(), 5u);
        const int pps = std::stoi(shown);
        EXPECT_GE(pps, row.minPps) << "catch-up " << row.catchUp << ", stalls " << row.stalls;
        EXPECT_LE(pps, row.maxPps) << "catch-up " << row.catchUp << ", stalls " << row.stalls;
    }
}

TEST(Pacing, TheChoiceIsRememberedBesideTheSettingsOnlyWhenAsked) {
    SimRig rig;
    const std::string file = PacingChoice::path(rig.app->settings.startDirectory());
    {
        PacingChoice pacing(*rig.app, true);
        EXPECT_TRUE(rig.app->tick.catchUp());  // nothing remembered: a real run catches up
        EXPECT_TRUE(rig.form().CatchUp1.checked());
        rig.form().CatchUp1.click();
        EXPECT_FALSE(rig.app->tick.catchUp());
        EXPECT_EQ(rig.files.files[file], "usual\r\n");
    }
    rig.app->tick.setCatchUp(true);
    {
        PacingChoice pacing(*rig.app, true);  // the next start keeps it off
        EXPECT_FALSE(rig.app->tick.catchUp());
        EXPECT_FALSE(rig.form().CatchUp1.checked());
        rig.form().CatchUp1.click();
        EXPECT_TRUE(rig.app->tick.catchUp());
        EXPECT_TRUE(rig.form().CatchUp1.checked());
        EXPECT_EQ(rig.files.files[file], "catch-up\r\n");
    }
    // Anything else in the file (an empty one is how "off" was kept before), or a run that must
    // not remember, leaves the usual pacing.
    for (const auto& [text, remember] :
         {std::pair{std::string("yes\r\n"), true}, std::pair{std::string(""), true},
          std::pair{std::string("catch-up\r\n"), false}}) {
        rig.files.files[file] = text;
        PacingChoice pacing(*rig.app, remember);
        EXPECT_FALSE(rig.app->tick.catchUp()) << text;
        rig.form().CatchUp1.click();
        EXPECT_TRUE(rig.app->tick.catchUp());
        if (!remember) {
            rig.form().CatchUp1.click();
            EXPECT_EQ(rig.files.files[file], text) << "a simulated run wrote the file";
        }
    }
}
