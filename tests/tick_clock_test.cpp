// Calibration, the point period and point pacing on the virtual counter.
#include <gtest/gtest.h>

#include "SimRig.h"

using namespace lumivex;
using namespace lumivex::test;

TEST(TickClock, CalibratesOnTheCounterAndRoundsThePeriodHalfToEven) {
    VirtualClock vc;
    SimClock clock(vc);
    SimEventLoop events(clock);
    TickClock tick(clock, events);
    const int64_t before = vc.ns();
    tick.calibrate(150);
    EXPECT_EQ(tick.counterOverhead, 10);  // one reading costs 1 us = 10 ticks
    EXPECT_GE(tick.ticksPerSecond, SimClock::kFrequency);
    EXPECT_LT(tick.ticksPerSecond, SimClock::kFrequency + 20);
    EXPECT_GE(vc.ns() - before, 1000000000);  // start-up is blocked for that second
    EXPECT_EQ(tick.pointRate, 1500);

    const std::pair<int64_t, int64_t> ties[] = {
        {1000500, 1000}, {1001500, 1002}, {1000400, 1000}, {1000600, 1001}};
    for (auto [tps, period] : ties) {
        tick.ticksPerSecond = tps;
        tick.setRate(100);
        EXPECT_EQ(tick.pointRate, 1000);
        EXPECT_EQ(tick.pointPeriod, period) << tps;
    }
}

TEST(TickClock, BeforeCalibrationThePeriodIsZero) {
    SimRig rig(false);
    rig.form().sb2.setPosition(200);
    EXPECT_EQ(rig.app->tick.pointRate, 2000);
    EXPECT_EQ(rig.app->tick.pointPeriod, 0);
    EXPECT_EQ(rig.app->usb.frameRate, 2000);
}

TEST(TickClock, FirstDeadlineTakesEightOverheadsLaterOnesFive) {
    VirtualClock vc;
    SimClock clock(vc);
    SimEventLoop events(clock);
    TickClock tick(clock, events);
    tick.counterOverhead = 10;
    tick.pointPeriod = 1000;
    tick.pointDeadline = 0;
    vc.advanceNs(50'000);  // counter at 500 ticks
    tick.pace();
    // First reading at 510 ticks: deadline 510 + 1000 - 80 = 1430. Each round reads (+10 ticks)
    // and polls (+10 ticks), so the wait ends at the first reading at or past 1430.
    EXPECT_GE(tick.counterReading, 1430);
    EXPECT_LT(tick.counterReading, 1450);
    EXPECT_EQ(tick.pointDeadline, tick.counterReading + 1000 - 50);

    // A late point is not caught up: the deadline counts from the end of the wait.
    vc.advanceNs(500'000);
    tick.pace();  // exactly one round runs
    EXPECT_EQ(tick.pointDeadline, tick.counterReading + 950);
}

TEST(TickClock, AChangedRateKeepsTheDeadlineAlreadySet) {
    SimRig rig;
    auto& tick = rig.app->tick;
    tick.pointDeadline = 123456;
    const int64_t period = tick.pointPeriod;
    rig.form().sb2.setPosition(300);
    EXPECT_EQ(tick.pointDeadline, 123456);
    EXPECT_NE(tick.pointPeriod, period);
    EXPECT_EQ(rig.form().Panel3.caption(), "300");
}
