#include "platform/sim/VirtualClock.h"

#include <algorithm>

namespace lumivex {

void SimEventLoop::idle() {
    const auto next = nextDue();
    const int64_t now = sim_.nowMs();
    if (next && *next > now)
        sim_.virtualClock().advanceToMs(*next);
    else if (!next)
        sim_.virtualClock().advanceNs(1000000);
}

}  // namespace lumivex

namespace lumivex {

void VirtualClock::setAlarm(int64_t periodNs, std::function<void()> fn) {
    alarm_ = std::move(fn);
    alarmPeriodNs_ = periodNs > 0 && alarm_ ? periodNs : 0;
    alarmNs_ = alarmPeriodNs_ ? ns_ + alarmPeriodNs_ : INT64_MAX;
}

void VirtualClock::ringAlarm() {
    // The alarm may itself move the time on (a park's settle times): it is not rung again from
    // inside itself, and the time it reached stands.
    if (ringing_ || !alarmPeriodNs_) return;
    ringing_ = true;
    const int64_t end = ns_;
    int64_t reached = INT64_MIN;  // the time the last ring itself moved on to
    while (alarmPeriodNs_ && alarmNs_ <= end) {
        ns_ = std::max(alarmNs_, reached);
        alarmNs_ += alarmPeriodNs_;
        alarm_();
        reached = ns_;
    }
    ns_ = std::max(reached, end);
    ringing_ = false;
}

}  // namespace lumivex
