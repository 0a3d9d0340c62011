#include "output/TickClock.h"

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
    do {
        read();
        events_.pollOperator();
    } while (counterReading < pointDeadline);
    pointDeadline = counterReading + pointPeriod - 5 * counterOverhead;
}

}  // namespace lumivex
