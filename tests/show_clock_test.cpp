// The show clock that stamps the frames of the converters playing in step: passes follow each
// other without a gap at the point rate, a late pass starts a new time line, and the outputs of
// one pass share its stamp.
#include <gtest/gtest.h>

#include "output/ShowClock.h"

using namespace lumivex;

TEST(ShowClock, PassesFollowEachOtherUnlessTheShowFellBehind) {
    struct Step {
        std::int64_t nowUs, lengthUs, stamp;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the first pass begins when handed over; the next where it ends",
         {{1000, 15000, 1000}, {9000, 20000, 16000}, {30000, 15000, 36000}}},
        {"handed over a little late (a busy round): no gap",
         {{0, 15000, 0}, {15000 + ShowClock::kCatchUpUs, 15000, 15000}}},
        {"later than that (a stall): a new time line from then",
         {{0, 15000, 0}, {15001 + ShowClock::kCatchUpUs, 15000, 15001 + ShowClock::kCatchUpUs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowClock clock;
        EXPECT_EQ(clock.handOverUs(), -1);
        for (const Step& s : c.steps) {
            clock.beginPass();
            EXPECT_EQ(clock.stamp(s.nowUs, s.lengthUs), s.stamp);
            EXPECT_EQ(clock.handOverUs(), s.stamp + s.lengthUs - ShowClock::kAheadUs);
        }
    }
}

TEST(ShowClock, TheOutputsOfOnePassShareItsStampAndARestartBeginsAfresh) {
    ShowClock clock;
    clock.beginPass();
    clock.beginPass();  // a second output begins the same pass
    EXPECT_FALSE(clock.passStamped());
    EXPECT_EQ(clock.stamp(500, 10000), 500);
    EXPECT_TRUE(clock.passStamped());         // the second output need not wait for the clock
    EXPECT_EQ(clock.stamp(900, 10000), 500);  // the second output's end of the same pass
    clock.beginPass();
    EXPECT_EQ(clock.stamp(4000, 10000), 10500);
    clock.restart();
    EXPECT_EQ(clock.handOverUs(), -1);
    clock.beginPass();
    EXPECT_EQ(clock.stamp(4100, 10000), 4100);
}

TEST(ShowClock, APassLastsItsPointsAtTheRateToTheNearestMicrosecond) {
    EXPECT_EQ(ShowClock::lengthUs(300, 20000), 15000);
    EXPECT_EQ(ShowClock::lengthUs(1, 30000), 33);   // 33.3 µs
    EXPECT_EQ(ShowClock::lengthUs(2, 30000), 67);   // 66.7 µs
    EXPECT_EQ(ShowClock::lengthUs(1, 2000000), 1);  // half a µs rounds up, as IDN's duration
    EXPECT_EQ(ShowClock::lengthUs(5, 0), 0);
}
