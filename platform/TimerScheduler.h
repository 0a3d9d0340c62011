#pragma once
// Fires the window's millisecond timers on the thread that processes events. Both the real and
// the virtual event pump use it, so timer behaviour is the same in tests and on stage.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/controls/Timer.h"

namespace lumivex {

class TimerScheduler : public TimerHost {
public:
    using Clock = std::function<int64_t()>;
    using Dispatch = std::function<void(const std::function<void()>&)>;

    explicit TimerScheduler(Clock nowMs) : nowMs_(std::move(nowMs)) {}

    void add(Timer& t);
    void timerRestarted(Timer& t) override;
    // Fires each enabled timer whose period has ended, once, and starts its next period from
    // now (a late timer does not catch up). A timer fires inside its own handler only while
    // that handler waits for the operator (reentry: a run loop started from a timer tick must
    // keep every timer going); inside finite work it waits until its handler has returned.
    void fireDue(const Dispatch& dispatch, bool reentry = false);
    // The earliest moment a timer falls due, if any is enabled.
    std::optional<int64_t> nextDue() const;

private:
    struct Entry {
        Timer* timer;
        int64_t due;
        int firing;
    };
    Entry* find(Timer& t);
    Clock nowMs_;
    std::vector<Entry> entries_;
};

}  // namespace lumivex
