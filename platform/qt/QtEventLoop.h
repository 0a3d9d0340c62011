#pragma once
// Event processing through Qt. Polling the toolkit costs about two microseconds, a large part
// of a point's time at 20,000 points/s, so the toolkit's queue is only processed when a quarter
// of a millisecond has passed since the last time; the order of everything else is unchanged.
#include <chrono>

#include "platform/EventLoop.h"

namespace lumivex {

class QtEventLoop : public EventLoop {
public:
    explicit QtEventLoop(SystemClock& clock) : EventLoop(clock) {}

protected:
    void toolkitEvents(bool operatorWait) override;
    void idle() override;

private:
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace lumivex
