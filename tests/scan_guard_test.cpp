// The scan guard: a lit beam held within a small area for longer than the limit is written dark
// until it moves on, on every converter; a picture that moves the beam is never touched.
#include <gtest/gtest.h>

#include "LatchedBeam.h"
#include "SimRig.h"
#include "output/ScanGuard.h"
#include "output/VirtualConverter.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

TEST(ScanGuard, CountsLitTimeWithinTheCellAndLetsGoWhenTheBeamMoves) {
    struct Step {
        int x, y;
        bool lit;
        std::int64_t us;
        bool admitted;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"held still: dark after 25 ms of light",
         {{10, 10, true, 20000, true},
          {10, 10, true, 5000, true},
          {10, 10, true, 1, false},
          {10, 10, true, 1, false}}},
        {"blanked time does not count",
         {{10, 10, true, 20000, true}, {10, 10, false, 50000, true}, {10, 10, true, 5000, true}}},
        {"wobbling inside a 4 x 4 cell counts as still",
         {{10, 10, true, 13000, true}, {13, 13, true, 13000, false}}},
        {"leaving the cell starts afresh",
         {{10, 10, true, 26000, false}, {14, 10, true, 20000, true}, {14, 13, true, 5000, true}}},
        {"a blank move away also ends it",
         {{10, 10, true, 26000, false}, {200, 10, false, 10, true}, {10, 10, true, 10, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanGuard g;
        int step = 0;
        for (const auto& s : c.steps)
            EXPECT_EQ(g.admit(s.x, s.y, s.lit, s.us), s.admitted) << "step " << step++;
    }
    ScanGuard off;
    off.setLimitUs(0);
    EXPECT_TRUE(off.admit(1, 1, true, 1000000));
    EXPECT_TRUE(off.admit(1, 1, true, 1000000));
}

TEST(ScanGuard, AOnePointPictureGoesDarkAndADensePictureIsLeftAlone) {
    struct Case {
        const char* name;
        std::string picture;
        bool darkened;
    };
    std::string circle;
    for (int i = 0; i < 64; ++i)
        circle += encodeRecord(2, 128 + (i < 32 ? i * 3 : (64 - i) * 3), 40 + i);
    const Case cases[] = {
        {"one lit point", encodeRecord(2, 100, 100), true},
        {"one lit point after a blank move to it",
         encodeRecord(1, 100, 100) + encodeRecord(2, 100, 100), true},
        {"a moving picture of 64 points", circle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        rig.loadShow({c.picture}, 150, 0);  // 1,500 points/s: 38 points in 25 ms
        rig.startAndStopAfter(200);
        const auto pts = latched(rig.port.writes);
        ASSERT_GT(pts.size(), 100u);
        // The dark points of the picture (Stop's centring and park latch 128,128 dark).
        int dark = 0;
        for (const auto& p : pts)
            if (!p.lit && !(p.x == 128 && p.y == 128)) ++dark;
        // Once the guard blanks, nothing is lit again: the beam never moves on.
        size_t lastLit = 0;
        for (size_t i = 0; i < pts.size(); ++i)
            if (pts[i].lit) lastLit = i;
        EXPECT_EQ(rig.app->converters.scanGuard().acted() > 0, c.darkened);
        if (c.darkened) {
            EXPECT_GT(dark, 0);
            EXPECT_LT(lastLit, pts.size() / 2);  // within the first 25 ms of light
        } else {
            EXPECT_EQ(dark, 0);
        }
    }
}
