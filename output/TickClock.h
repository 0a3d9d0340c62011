#pragma once
// The time base of the output engine on the performance counter: calibration, the point period
// and the pacing of points.
#include <cstdint>

#include "platform/Napper.h"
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
    // Naps: pace() sleeps through the part of each wait that lies more than a guard before
    // the deadline, and waits out the rest on the counter (nullptr: it only polls, as in a
    // simulation, where every reading and every round of events costs virtual time). A nap
    // wakes the later the longer it is (a system holds an idle processor's threads up longer),
    // so a long wait is slept in a long nap and then shorter ones, each kind of nap with a guard
    // of its own, learnt from how much later than asked such naps end, so that about one nap
    // in kLateNaps ends past the deadline. A shortest guard that leaves no time to nap narrows
    // by 1/256 at each such wait, so that napping resumes.
    void setNapper(Napper* napper) { napper_ = napper; }
    // While the output holds real-time scheduling: naps go through it instead, and a short
    // nap comes at least every millisecond where a point has time to spare even when the wait
    // is too short for a nap of its own (nullptr: back to the napper above).
    void setRealTimeNapper(RealTime* realTime) { realTimeNapper_ = realTime; }
    // The kinds of nap: from kNapFromNs[k] on a nap is of kind k.
    static constexpr int kNapKinds = 3;
    static constexpr int64_t kNapFromNs[kNapKinds] = {0, 100'000, 400'000};
    // The longest nap: a longer wait is slept in several, with a round of events between them.
    static constexpr int64_t kMaxNapNs = 1'000'000;
    // How long before the deadline a nap of kind k is meant to end, in ns.
    int64_t napGuardNs(int kind) const { return static_cast<int64_t>(guardNs_[kind]); }
    // A nap that ends past the deadline widens its guard by about this much; one nap in
    // kLateNaps may.
    static constexpr double kGuardStepNs = 2'000.0;
    static constexpr double kLateNaps = 20.0;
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
    // Naps if the wait for the deadline, seen at counter reading now, leaves time to.
    void napIfAhead(int64_t now);
    // The next point's deadline, once the wait for this one is over.
    void nextDeadline(int64_t due);
    SystemClock& clock_;
    EventPump& events_;
    Napper* napper_ = nullptr;
    RealTime* realTimeNapper_ = nullptr;
    bool firstLook_ = false;  // napIfAhead() has not yet looked at this wait
    // How long before the deadline a nap is meant to end, in ns.
    double guardNs_[kNapKinds] = {50'000.0, 100'000.0, 200'000.0};
    int64_t lastNapAt_ = 0;  // the counter when the last nap ended
    bool exact_ = false;
    bool catchUp_ = false;
    // Catching up: the schedule's time of the point waited for, and the deadline set for it.
    int64_t slot_ = 0, slotDeadline_ = 0;
    // The longest round of events of late, in counter ticks (a maximum that decays slowly).
    int64_t roundTicks_ = 0;
};

}  // namespace lumivex
