// Point pacing that naps: the rule on the virtual counter with a napper whose lateness the test
// chooses, so that nothing here depends on the wall clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "output/TickClock.h"
#include "platform/Napper.h"
#include "platform/sim/VirtualClock.h"

using namespace lumivex;

namespace {

// Sleeps on the virtual clock for what is asked plus the lateness the test gives for the nap's
// number, and records each nap with the deadline and the guard it was asked under.
struct FakeNapper : Napper {
    struct Nap {
        int64_t askNs, startNs, deadlineNs, guardNs;
        int kind, point;
    };
    VirtualClock& vc;
    const TickClock& tick;
    std::function<int64_t(size_t)> lateness;
    std::vector<Nap> naps;
    int point = 0;

    FakeNapper(VirtualClock& v, const TickClock& t, std::function<int64_t(size_t)> late)
        : vc(v), tick(t), lateness(std::move(late)) {}
    std::int64_t nap(std::int64_t ns) override {
        const int kind = ns >= TickClock::kNapFromNs[2]   ? 2
                         : ns >= TickClock::kNapFromNs[1] ? 1
                                                          : 0;
        naps.push_back({ns, vc.ns(), tick.pointDeadline * 100, tick.napGuardNs(kind), kind, point});
        const int64_t slept = ns + lateness(naps.size() - 1);
        vc.advanceNs(slept);
        return slept;
    }
};

// Points paced exactly on the virtual counter (10 MHz, a reading costs 1 us), each point's own
// work taking 10 us before its wait, with the fake napper.
struct NappingRun {
    struct Point {
        int64_t due, left;
        int polls;
    };
    VirtualClock vc;
    SimClock clock{vc};
    SimEventLoop events{clock};
    TickClock tick{clock, events};
    FakeNapper napper;
    int polls = 0;

    NappingRun(int64_t periodTicks, std::function<int64_t(size_t)> lateness, bool catchUp = false,
               bool naps = true)
        : napper(vc, tick, std::move(lateness)) {
        events.addPoller([this] { ++polls; });
        tick.counterOverhead = 10;
        tick.ticksPerSecond = SimClock::kFrequency;
        tick.pointPeriod = periodTicks;
        tick.setExact(true);
        tick.setCatchUp(catchUp);
        if (naps) tick.setNapper(&napper);
    }
    std::vector<Point> run(int n, int stallAt = -1, int64_t stallNs = 0) {
        std::vector<Point> points;
        for (int i = 0; i < n; ++i) {
            napper.point = i;
            vc.advanceNs(10'000 + (i == stallAt ? stallNs : 0));
            const int64_t due = tick.pointDeadline;
            const int before = polls;
            tick.pace();
            points.push_back({due, tick.counterReading, polls - before});
        }
        return points;
    }
    // The share of point i's wait (from the end of its work to its deadline) slept.
    double sleptShare(const std::vector<Point>& points, int i) const {
        int64_t slept = 0;
        for (const auto& nap : napper.naps)
            if (nap.point == i)
                slept +=
                    nap.askNs + napper.lateness(static_cast<size_t>(&nap - napper.naps.data()));
        const int64_t waitNs = points[i].due * 100 - (points[i - 1].left * 100 + 10'000);
        return static_cast<double>(slept) / static_cast<double>(waitNs);
    }
};

}  // namespace

TEST(NapPacing, NapsEndTheirGuardBeforeTheDeadlineSleepMostOfEachWaitAndEventsStillRun) {
    // Periods of 50 us (20,000 points/s), 500 us and 2 ms: the short wait takes a short nap, the
    // long ones a long nap and then shorter ones. Every nap wakes 20 us later than asked.
    for (const int64_t period : {500, 5'000, 20'000}) {
        SCOPED_TRACE(period);
        NappingRun r(period, [](size_t) { return 20'000; });
        const auto points = r.run(4'000);
        int learnt = 0, late = 0;
        for (const auto& nap : r.napper.naps) {
            // Asked to end the guard of its kind before the deadline, to within the counter's
            // 100 ns (a nap cut short to the longest of its kind or to kMaxNapNs ends earlier).
            const int64_t margin = nap.deadlineNs - (nap.startNs + nap.askNs);
            EXPECT_GE(margin, nap.guardNs - 100) << nap.point;
            const bool cut = nap.askNs == TickClock::kMaxNapNs ||
                             (nap.kind < 2 && nap.askNs == TickClock::kNapFromNs[nap.kind + 1] - 1);
            if (!cut) {
                EXPECT_LE(margin, nap.guardNs) << nap.point << " kind " << nap.kind;
            }
            if (nap.point < 3'000) continue;
            // Learnt: a nap ends past its deadline by a step of the guard at most, and few do.
            ++learnt;
            const int64_t end = nap.startNs + nap.askNs + 20'000;
            EXPECT_LE(end, nap.deadlineNs + static_cast<int64_t>(TickClock::kGuardStepNs))
                << nap.point;
            if (end > nap.deadlineNs) ++late;
            if (nap.kind == 0) {
                EXPECT_LE(nap.guardNs, 24'000) << nap.point;
            }
        }
        EXPECT_GT(learnt, 0);
        EXPECT_LE(late, 2 * learnt / static_cast<int>(TickClock::kLateNaps));
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_GE(points[i].polls, 1) << "point " << i << " ran no events";
            if (i < 3'000) continue;
            // Every point leaves within a guard step and two readings of its deadline, having
            // slept most of its wait: all but the last guard and the readings around it.
            EXPECT_GE(points[i].left, points[i].due);
            EXPECT_LE(points[i].left, points[i].due + 40) << "point " << i;
            EXPECT_GE(r.sleptShare(points, static_cast<int>(i)), period == 500 ? 0.4 : 0.9)
                << "point " << i;
        }
    }
}

TEST(NapPacing, LateNapsWidenTheirGuardOneStepEachAndAFarOutlierNoMore) {
    // 500 us periods; after 3,000 points at 20 us late, every nap from the 6,000th on wakes
    // later as each row has it.
    const struct {
        const char* what;
        std::function<int64_t(size_t)> lateness;
        int64_t minGuardNs, maxGuardNs;  // the wider guard of the naps taken, at the end
    } rows[] = {
        {"steady", [](size_t) { return 20'000; }, 20'000, 24'000},
        {"60 us late from then on", [](size_t n) { return n < 6'000 ? 20'000 : 60'000; }, 60'000,
         64'000},
        {"one nap 5 ms late", [](size_t n) { return n == 6'000 ? 5'000'000 : 20'000; }, 20'000,
         24'000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        NappingRun r(5'000, row.lateness);
        r.run(3'000);
        const int64_t before = std::max(r.tick.napGuardNs(0), r.tick.napGuardNs(1));
        const size_t first = r.napper.naps.size();
        const auto points = r.run(2'000);
        const int64_t after = std::max(r.tick.napGuardNs(0), r.tick.napGuardNs(1));
        EXPECT_GE(after, row.minGuardNs) << "from " << before;
        EXPECT_LE(after, row.maxGuardNs) << "from " << before;
        // Each late nap widened its guard by a step at most, never more.
        for (size_t n = first + 1; n < r.napper.naps.size(); ++n) {
            const auto& a = r.napper.naps[n - 1];
            for (size_t m = n; m < r.napper.naps.size(); ++m)
                if (r.napper.naps[m].kind == a.kind) {
                    EXPECT_LE(r.napper.naps[m].guardNs - a.guardNs,
                              static_cast<int64_t>(TickClock::kGuardStepNs) + 1)
                        << "nap " << n;
                    break;
                }
        }
        // The points after the change all ran events and left on time once learnt.
        for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i].polls, 1);
        for (size_t i = 200; i < points.size(); ++i)
            EXPECT_LE(points[i].left, points[i].due + 40) << "point " << i;
    }
}

TEST(NapPacing, AGuardThatLeavesNoNapNarrowsUntilNappingResumes) {
    // 50 us periods leave 39 us to wait; the shortest naps' guard starts above that, and the
    // naps wake 10 us late.
    NappingRun r(500, [](size_t) { return 10'000; });
    ASSERT_GT(r.tick.napGuardNs(0), 39'000);
    const auto points = r.run(2'000);
    ASSERT_FALSE(r.napper.naps.empty());
    EXPECT_GT(r.napper.naps.front().point, 10);  // no nap at first
    EXPECT_LT(r.napper.naps.front().point, 300);
    for (size_t i = 1500; i < points.size(); ++i) {
        EXPECT_GE(r.sleptShare(points, static_cast<int>(i)), 0.5) << "point " << i;
        EXPECT_GE(points[i].polls, 1);
    }
}

TEST(NapPacing, CatchingUpKeepsItsScheduleWithNapsAsWithout) {
    // A stall of 200 us (all made up) or 5 ms (all but 1 ms given up) before point 100: the
    // schedule napping is the one without naps. While late points follow each other at three
    // quarters of a period (each counted from the reading at which the one before left) the
    // deadlines may differ by the readings; before they are the same, and once caught up the
    // same to within the reading at which a long delay was given up.
    for (const int64_t stallNs : {200'000, 5'000'000}) {
        SCOPED_TRACE(stallNs);
        NappingRun napping(
            5'000, [](size_t) { return 20'000; }, true);
        NappingRun spinning(
            5'000, [](size_t) { return 0; }, true, false);
        const auto a = napping.run(400, 100, stallNs);
        const auto b = spinning.run(400, 100, stallNs);
        ASSERT_FALSE(napping.napper.naps.empty());
        EXPECT_TRUE(spinning.napper.naps.empty());
        for (size_t i = 3; i < a.size(); ++i) {
            EXPECT_GE(a[i].polls, 1) << "point " << i;
            EXPECT_GE(a[i].left - a[i - 1].left, 3'750) << "point " << i;
            if (i <= 100) {
                EXPECT_EQ(a[i].due, b[i].due) << "point " << i;
            }
            if (i >= 150) {
                EXPECT_NEAR(a[i].due, b[i].due, 10) << "point " << i;
            }
        }
        EXPECT_NEAR(napping.tick.pointDeadline, spinning.tick.pointDeadline, 10);
    }
}

TEST(NapPacing, ALongWaitNapsInPiecesWithEventsBetweenAndAPacingStartedAfreshNapsNot) {
    // 10 points/s: each 100 ms wait is slept in naps of 1 ms at most, a round of events after
    // each.
    {
        NappingRun r(1'000'000, [](size_t) { return 20'000; });
        const auto points = r.run(5);
        ASSERT_FALSE(r.napper.naps.empty());
        for (const auto& nap : r.napper.naps) EXPECT_LE(nap.askNs, TickClock::kMaxNapNs);
        for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i].polls, 90) << i;
    }
    // A handler run during the wait starts the pacing afresh (Start pressed while a point is
    // paced): the wait ends at once, without a nap, also on a counter that has run for hours
    // (where the time left, counted from 0 in nanoseconds, overflows).
    NappingRun r(5'000, [](size_t) { return 20'000; });
    r.vc.advanceNs(3 * 3600 * 1'000'000'000LL);
    r.run(100);
    bool restart = true;
    r.events.addPoller([&] {
        if (restart) r.tick.pointDeadline = 0;
        restart = false;
    });
    const size_t naps = r.napper.naps.size();
    const int64_t before = r.vc.ns();
    r.tick.pace();
    EXPECT_EQ(r.napper.naps.size(), naps);
    EXPECT_LT(r.vc.ns() - before, 100'000);
}
