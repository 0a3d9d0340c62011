#include "output/TickClock.h"

#include <algorithm>

#include "platform/Numbers.h"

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
    if (!exact_) {
        do {
            read();
            events_.pollOperator();
            if (napper_) napIfAhead();
        } while (counterReading < pointDeadline);
        nextDeadline(due);
        return;
    }
    bool polled = false;
    do {
        read();
        if (polled && pointDeadline - counterReading <= roundTicks_) continue;
        const int64_t before = counterReading;
        events_.pollOperator();
        polled = true;
        // The reading after the round both measures it and decides whether the wait is over.
        read();
        // A round longer than a period (a dialog held open) counts as one period: exactness is
        // lost then anyway, and the estimate comes down again within a few thousand points.
        const int64_t round = std::min(counterReading - before, pointPeriod);
        roundTicks_ = round > roundTicks_ ? round : roundTicks_ - (roundTicks_ - round) / 1024;
        if (napper_) napIfAhead();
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

void TickClock::napIfAhead() {
    if (ticksPerSecond <= 0) return;
    // The shortest nap worth its wake-up.
    constexpr int64_t kMinNapNs = 2'000;
    // A real-time thread that has not slept for a while is made to pause for tens of
    // milliseconds at once in favour of the ordinary processes waiting for its processor; a
    // short nap at least this often, where a point has this much time to spare, lets them run
    // in small pieces instead.
    constexpr int64_t kYieldEveryNs = 1'000'000, kYieldSpareNs = 10'000;
    const int64_t now = clock_.readCounter();
    const int64_t leftNs = (pointDeadline - now) * 1'000'000'000 / ticksPerSecond;
    // A nap must end before the deadline even when it wakes later than most.
    const int64_t guardNs = static_cast<int64_t>(oversleepNs_ + 4 * oversleepDevNs_);
    int64_t askNs = leftNs - guardNs;
    if (askNs < kMinNapNs) {
        const int64_t sinceNs = (now - lastNapAt_) * 1'000'000'000 / ticksPerSecond;
        if (sinceNs < kYieldEveryNs || leftNs < kYieldSpareNs) return;
        askNs = kMinNapNs;
    }
    const double over = static_cast<double>(napper_->nap(askNs) - askNs);
    lastNapAt_ = clock_.readCounter();
    const double deviation = over > oversleepNs_ ? over - oversleepNs_ : oversleepNs_ - over;
    oversleepDevNs_ += (deviation - oversleepDevNs_) / 16;
    oversleepNs_ += (over - oversleepNs_) / 8;
}

}  // namespace lumivex
