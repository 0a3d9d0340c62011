#pragma once
// The time base of the output engine on the performance counter: calibration, the point period
// and the pacing of points.
#include <cstdint>

#include "platform/Platform.h"
#include "platform/RealTime.h"

namespace lumivex {

class TickClock {
public:
    TickClock(SystemClock& clock, EventPump& events) : clock_(clock), events_(events) {}

    // Reads the counter into the one shared counter reading.
    int64_t read() {
        counterReading = clock_.readCounter();
        return counterReading;
    }
    // Measures the counter overhead and the ticks in one second (blocks for that second), then
    // derives the point period from the "PPS" position.
    void calibrate(int ppsPosition);
    // A new "PPS" position: the rate and the period. The deadline already set is kept, so the
    // new period applies from the next deadline on.
    void setRate(int ppsPosition) { derivePeriod(ppsPosition); }
    // Waits, processing events, until the point deadline; sets the next deadline.
    void pace();
    // While the output holds real-time scheduling, pace() also sleeps through the part of a
    // wait that is long enough to sleep without waking late (nullptr: it only polls, as in a
    // simulation, where every reading and every round of events costs virtual time).
    void setNapper(RealTime* realTime) { napper_ = realTime; }

    int64_t counterReading = 0;
    int64_t counterOverhead = 0;
    int64_t ticksPerSecond = 0;
    uint16_t pointRate = 0;
    double exactPeriod = 0.0;
    int64_t pointPeriod = 0;
    int64_t pointDeadline = 0;

private:
    void derivePeriod(int ppsPosition);
    void napIfAhead();
    SystemClock& clock_;
    EventPump& events_;
    RealTime* napper_ = nullptr;
    // How much later than asked a nap ends: the running mean and mean deviation, in ns.
    double oversleepNs_ = 30'000.0;
    double oversleepDevNs_ = 10'000.0;
    int64_t lastNapAt_ = 0;  // the counter when the last nap ended
};

}  // namespace lumivex
