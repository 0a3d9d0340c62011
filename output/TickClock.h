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
    // Exact pacing on a real clock: near a deadline the wait goes on without event processing
    // whenever a round of events (as long as the longest of late) would end past the deadline,
    // so that a point leaves within a counter reading of its time instead of a round late.
    // Events still run at least once for every point. Off in a simulation, whose waiting loop
    // costs fixed steps of virtual time and polls in every round.
    void setExact(bool on) { exact_ = on; }
    bool exact() const { return exact_; }
    // Catching up late points: a point that leaves late does not push back the ones after it.
    // Each keeps its time on the schedule, but follows the one before after three quarters of a
    // period at the soonest (a third above the set rate at most, which scanners follow), and a
    // delay longer than kCatchUpNs is given up, so that a long stall never ends in a long burst.
    // Off, each point's time is counted from the moment the one before left, as the output has
    // always paced.
    void setCatchUp(bool on) { catchUp_ = on; }
    bool catchUp() const { return catchUp_; }
    static constexpr int64_t kCatchUpNs = 1'000'000;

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
    // The next point's deadline, once the wait for this one is over.
    void nextDeadline(int64_t due);
    SystemClock& clock_;
    EventPump& events_;
    RealTime* napper_ = nullptr;
    // How much later than asked a nap ends: the running mean and mean deviation, in ns.
    double oversleepNs_ = 30'000.0;
    double oversleepDevNs_ = 10'000.0;
    int64_t lastNapAt_ = 0;  // the counter when the last nap ended
    bool exact_ = false;
    bool catchUp_ = false;
    // Catching up: the schedule's time of the point waited for, and the deadline set for it.
    int64_t slot_ = 0, slotDeadline_ = 0;
    // The longest round of events of late, in counter ticks (a maximum that decays slowly).
    int64_t roundTicks_ = 0;
};

}  // namespace lumivex
