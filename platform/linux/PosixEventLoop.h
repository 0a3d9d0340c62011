#pragma once
// Event processing in real time without a window: timers and scripted actions only. With
// nothing due, it sleeps until the next timer or action (at most a millisecond at a time).
#include "platform/EventLoop.h"
#include "platform/linux/MonotonicClock.h"

namespace lumivex {

class PosixEventLoop : public EventLoop {
public:
    explicit PosixEventLoop(SystemClock& clock) : EventLoop(clock) {}

protected:
    void toolkitEvents(bool) override {}
    void idle() override;
};

}  // namespace lumivex
