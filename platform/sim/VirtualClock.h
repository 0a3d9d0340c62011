#pragma once
// One virtual time line for the whole program under test or simulation: the performance
// counter, the millisecond timers, Sleep and the scripted actions all read it.
#include <cstdint>
#include <functional>

#include "platform/EventLoop.h"
#include "platform/Platform.h"

namespace lumivex {

class VirtualClock {
public:
    int64_t ns() const { return ns_; }
    void advanceNs(int64_t d) {
        ns_ += d;
        if (ns_ >= alarmNs_) ringAlarm();
    }
    void advanceToMs(int64_t ms) {
        if (ms * 1000000 > ns_) advanceNs(ms * 1000000 - ns_);
    }
    // A periodic alarm: what a thread of its own would do every periodNs, run on the virtual
    // time line at the very moments it is due, whoever moves the time on (a stalled handler
    // sleeping, the output loop reading the counter). One alarm; a period of 0 removes it.
    void setAlarm(int64_t periodNs, std::function<void()> fn);

private:
    void ringAlarm();
    int64_t ns_ = 0;
    int64_t alarmNs_ = INT64_MAX;
    int64_t alarmPeriodNs_ = 0;
    std::function<void()> alarm_;
    bool ringing_ = false;
};

// The performance counter at 10 MHz on the virtual clock. Every reading advances time by a
// small fixed step, as a real reading costs time, so that waiting loops always end.
class SimClock : public SystemClock {
public:
    static constexpr int64_t kFrequency = 10'000'000;
    explicit SimClock(VirtualClock& vc, int64_t readStepNs = 1000)
        : vc_(vc), readStepNs_(readStepNs) {}

    int64_t counterFrequency() override { return kFrequency; }
    int64_t readCounter() override {
        vc_.advanceNs(readStepNs_);
        return vc_.ns() / 100;
    }
    void sleepMs(int ms) override {
        if (ms > 0) vc_.advanceNs(int64_t{ms} * 1000000);
    }
    int64_t nowMs() override { return vc_.ns() / 1000000; }
    VirtualClock& virtualClock() { return vc_; }

private:
    VirtualClock& vc_;
    int64_t readStepNs_;
};

// Event processing on the virtual clock: each round costs a fixed step of virtual time; with
// nothing to do, the clock jumps to the next timer or scripted action.
class SimEventLoop : public EventLoop {
public:
    SimEventLoop(SimClock& clock, int64_t pollStepNs = 1000)
        : EventLoop(clock), sim_(clock), pollStepNs_(pollStepNs) {}

protected:
    void toolkitEvents(bool) override { sim_.virtualClock().advanceNs(pollStepNs_); }
    void idle() override;

private:
    SimClock& sim_;
    int64_t pollStepNs_;
};

}  // namespace lumivex
