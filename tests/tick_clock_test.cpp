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

namespace {
// Points paced on the virtual counter (10 MHz, a reading costs 1 us = 10 ticks), a period of
// 500 ticks, each point's own work taking 10 us before its wait. Records, for every point, the
// deadline it waited for, the reading at which it left and the rounds of events it ran.
struct PacedRun {
    struct Point {
        int64_t due, left;
        int polls;
    };
    VirtualClock vc;
    SimClock clock{vc};
    SimEventLoop events;
    TickClock tick{clock, events};
    int polls = 0;

    PacedRun(int64_t pollNs, bool exact, bool catchUp) : events(clock, pollNs) {
        events.addPoller([this] { ++polls; });
        tick.counterOverhead = 10;
        tick.ticksPerSecond = SimClock::kFrequency;
        tick.pointPeriod = 500;
        tick.setExact(exact);
        tick.setCatchUp(catchUp);
    }
    // stallAt: the point before whose wait the output stalls for stallNs.
    std::vector<Point> run(int n, int stallAt = -1, int64_t stallNs = 0) {
        std::vector<Point> points;
        for (int i = 0; i < n; ++i) {
            vc.advanceNs(10'000 + (i == stallAt ? stallNs : 0));
            const int64_t due = tick.pointDeadline;
            const int before = polls;
            tick.pace();
            points.push_back({due, tick.counterReading, polls - before});
        }
        return points;
    }
};
}  // namespace

TEST(TickClock, ExactPacingLeavesWithinAReadingOfTheDeadlineAndStillRunsEventsForEveryPoint) {
    // A round of events that takes 30 us makes the usual wait end up to a round late.
    const struct {
        int64_t pollNs;
        bool exact;
        int64_t minLatest, maxLatest;  // the latest a point left, in ticks after its deadline
    } rows[] = {
        {1'000, false, 0, 20},
        {30'000, false, 200, 310},
        {1'000, true, 0, 20},
        {30'000, true, 0, 20},
    };
    for (const auto& row : rows) {
        PacedRun r(row.pollNs, row.exact, false);
        const auto points = r.run(100);
        int64_t latest = 0;
        // The first point starts the pacing; the second learns how long a round takes.
        for (size_t i = 2; i < points.size(); ++i) {
            latest = std::max(latest, points[i].left - points[i].due);
            EXPECT_GE(points[i].polls, 1) << "point " << i << " ran no events";
        }
        EXPECT_GE(latest, row.minLatest) << row.pollNs << " ns a round, exact " << row.exact;
        EXPECT_LE(latest, row.maxLatest) << row.pollNs << " ns a round, exact " << row.exact;
    }
}

TEST(TickClock, CatchingUpKeepsTheScheduleAtAThirdAboveTheRateAndGivesUpLongDelays) {
    // On time, every deadline is one period after the one before, whatever the overshoot.
    {
        PacedRun r(1'000, true, true);
        const auto points = r.run(50);
        for (size_t i = 3; i < points.size(); ++i)
            EXPECT_EQ(points[i].due - points[i - 1].due, 500) << "point " << i;
    }
    // A stall before point 100 makes it leave about 1,630 (or 49,630) ticks late.
    const struct {
        bool catchUp;
        int64_t stallNs;
        int64_t minLost, maxLost;  // ticks the last deadline lies behind a run without the stall
    } rows[] = {
        {true, 200'000, 0, 0},               // all caught up
        {true, 5'000'000, 39'600, 39'700},   // all but 1 ms (10,000 ticks) given up
        {false, 200'000, 1'600, 1'700},      // each point counted from the last one left:
        {false, 5'000'000, 49'600, 49'700},  // a delay is never made up
    };
    for (const auto& row : rows) {
        PacedRun steady(1'000, true, row.catchUp), stalled(1'000, true, row.catchUp);
        steady.run(200);
        const auto points = stalled.run(200, 100, row.stallNs);
        const int64_t lost = stalled.tick.pointDeadline - steady.tick.pointDeadline;
        EXPECT_GE(lost, row.minLost) << "catch-up " << row.catchUp << ", " << row.stallNs;
        EXPECT_LE(lost, row.maxLost) << "catch-up " << row.catchUp << ", " << row.stallNs;
        if (!row.catchUp) continue;
        // Never faster than a third above the rate, never later than a reading but for the
        // stalled point.
        for (size_t i = 3; i < points.size(); ++i) {
            EXPECT_GE(points[i].left - points[i - 1].left, 375) << "point " << i;
            if (i != 100) {
                EXPECT_LE(points[i].left - points[i].due, 20) << "point " << i;
            }
        }
    }
}
