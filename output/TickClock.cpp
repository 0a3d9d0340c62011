#include "output/TickClock.h"

#include <algorithm>

#include "platform/Numbers.h"
#include "platform/ShowLock.h"

namespace lumivex {

void TickClock::derivePeriod(int ppsPosition) {
    pointRate = static_cast<uint16_t>(ppsPosition * 10);
    exactPeriod = pointRate ? static_cast<double>(ticksPerSecond) / pointRate : 0.0;
    pointPeriod = roundHalfEven(exactPeriod);
}

void TickClock::calibrate(int ppsPosition) {
    clock_.counterFrequency();
    read();
    const int64_t f = clock_.counterFrequency();
    int64_t t0 = clock_.readCounter();
    int64_t t1 = clock_.readCounter();
    counterOverhead = t1 - t0;
    if (f > 0) {
        t0 = clock_.readCounter();
        do {
            t1 = clock_.readCounter();
        } while (static_cast<double>(t1 - t0 - counterOverhead) / static_cast<double>(f) < 1.0);
        ticksPerSecond = t1 - t0 - counterOverhead;
    } else {
        ticksPerSecond = 0;  // no counter: a period of 0, points leave unpaced
    }
    read();
    derivePeriod(ppsPosition);
}

void TickClock::pace() {
    if (pointDeadline == 0) {
        read();
        pointDeadline = counterReading + pointPeriod - 8 * counterOverhead;
    }
    const int64_t due = pointDeadline;
    firstLook_ = true;
    if (!exact_) {
        do {
            read();
            events_.pollOperator();
            if (napper_ || realTimeNapper_) napIfAhead(clock_.readCounter());
        } while (counterReading < pointDeadline);
        nextDeadline(due);
        return;
    }
    bool polled = false;
    do {
        read();
        if (!polled || pointDeadline - counterReading > roundTicks_) {
            const int64_t before = counterReading;
            events_.pollOperator();
            polled = true;
            // The reading after the round both measures it and decides whether the wait is over.
            read();
            // A round longer than a period (a dialog held open) counts as one period: exactness
            // is lost then anyway, and the estimate comes down again within a few thousand points.
            const int64_t round = std::min(counterReading - before, pointPeriod);
            roundTicks_ = round > roundTicks_ ? round : roundTicks_ - (roundTicks_ - round) / 1024;
        }
        // The stretch without events naps too, down to the shortest guard.
        napIfAhead(counterReading);
    } while (counterReading < pointDeadline);
    nextDeadline(due);
}

void TickClock::nextDeadline(int64_t due) {
    // A handler that ran during the wait may have started the pacing afresh (deadline 0).
    if (catchUp_ && pointDeadline == due && ticksPerSecond > 0) {
        // The point's place on the schedule: its deadline, unless that was moved later to keep
        // it from following the point before too closely.
        if (due != slotDeadline_) slot_ = due;
        const int64_t lagTicks = kCatchUpNs * ticksPerSecond / 1'000'000'000;
        if (counterReading - slot_ > lagTicks) slot_ = counterReading - lagTicks;
        slot_ += pointPeriod;
        pointDeadline = std::max(slot_, counterReading + pointPeriod * 3 / 4);
        slotDeadline_ = pointDeadline;
        return;
    }
    pointDeadline = counterReading + pointPeriod - 5 * counterOverhead;
}

void TickClock::napIfAhead(int64_t now) {
    Napper* napper = realTimeNapper_ ? realTimeNapper_ : napper_;
    if (!napper || ticksPerSecond <= 0) return;
    const bool firstLook = firstLook_;
    firstLook_ = false;
    // The shortest nap worth its wake-up.
    constexpr int64_t kMinNapNs = 2'000;
    // A real-time thread that has not slept for a while is made to pause for tens of
    // milliseconds at once in favour of the ordinary processes waiting for its processor; a
    // short nap at least this often, where a point has this much time to spare, lets them run
    // in small pieces instead.
    constexpr int64_t kYieldEveryNs = 1'000'000, kYieldSpareNs = 10'000;
    // A handler that ran during the wait may have started the pacing afresh (deadline 0), and a
    // wait that is over has nothing to sleep through.
    if (pointDeadline <= now) return;
    // At most kMaxNapNs at a time, so that events run at least that often however long the
    // wait (a low rate).
    const int64_t leftNs = std::min((pointDeadline - now) * 1'000'000'000 / ticksPerSecond,
                                    kMaxNapNs + napGuardNs(kNapKinds - 1));
    // The longest nap whose guard leaves it its length: a long wait is slept in a long nap, then
    // shorter ones, each ending before the deadline by the guard of its length.
    int kind = kNapKinds - 1;
    int64_t askNs = leftNs - napGuardNs(kind);
    while (kind > 0 && askNs < kNapFromNs[kind]) {
        --kind;
        askNs = std::min(leftNs - napGuardNs(kind), kNapFromNs[kind + 1] - 1);
    }
    if (askNs < kMinNapNs) {
        // The first look at a wait with time left that the guard leaves no nap in.
        if (firstLook && leftNs > kMinNapNs) guardNs_[0] -= guardNs_[0] / 256;
        if (!realTimeNapper_) return;
        const int64_t sinceNs = (now - lastNapAt_) * 1'000'000'000 / ticksPerSecond;
        if (sinceNs < kYieldEveryNs || leftNs < kYieldSpareNs) return;
        askNs = kMinNapNs;
    }
    int64_t slept;
    {
        // The show's thread naps without the show lock: the window's events run meanwhile.
        const ShowLock::Outside unlocked;
        slept = napper->nap(askNs);
    }
    const int64_t over = slept - askNs;
    lastNapAt_ = clock_.readCounter();
    // Each guard follows the lateness that one nap of its length in kLateNaps exceeds: a nap
    // that ends later than its guard (past the deadline) widens it by a step, one that ends in
    // time narrows it by a step's share. A rare wake-up far later than the rest (the system
    // held the thread up) moves it no more than any other late nap.
    double& guard = guardNs_[kind];
    if (static_cast<double>(over) > guard)
        guard += kGuardStepNs * (1.0 - 1.0 / kLateNaps);
    else
        guard = std::max(0.0, guard - kGuardStepNs / kLateNaps);
}

}  // namespace lumivex
