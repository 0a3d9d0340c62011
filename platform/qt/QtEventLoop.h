#pragma once
// Event processing through Qt. Polling the toolkit costs about two microseconds, a large part
// of a point's time at 20,000 points/s, so the toolkit's queue is only processed when a quarter
// of a millisecond has passed since the last time; the order of everything else is unchanged.
// With nothing due the loop sleeps in the toolkit until an event arrives, a wake-up comes from
// another thread (wake()), the next timer or scripted action falls due, or at the latest
// kIdlePollMs later, for the pollers of devices that cannot wake it.
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/EventLoop.h"

namespace lumivex {

class QtEventLoop : public EventLoop {
public:
    // The longest sleep with nothing due.
    static constexpr int kIdlePollMs = 20;

    explicit QtEventLoop(SystemClock& clock);
    // Ends the toolkit's sleep at once; safe to call from any thread once the application
    // object exists.
    static void wake();
    // Called before the loop sleeps and, while it processes events without sleeping (the
    // output's loops), every kRefreshMs: views of the model catch up there instead of waking
    // an idle program with timers of their own.
    void setRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
    static constexpr int kRefreshMs = 30;

protected:
    void toolkitEvents(bool operatorWait) override;
    void idle() override;

private:
    int64_t nowNs();
    std::chrono::steady_clock::time_point last_{};
    std::chrono::steady_clock::time_point refreshed_{};
    std::function<void()> refresh_;
    QTimer wakeUp_;  // ends a sleep in the toolkit when the next thing falls due
};

}  // namespace lumivex
