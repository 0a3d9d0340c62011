#pragma once
#include "platform/controls/Control.h"

namespace lumivex {

class Timer;

// Whoever schedules timers (the event pump) is told when a timer's period must start afresh.
class TimerHost {
public:
    virtual ~TimerHost() = default;
    virtual void timerRestarted(Timer& t) = 0;
};

// A millisecond timer of the window thread. Enabling it or changing its interval starts its
// period afresh; setting the same value changes nothing. An interval of 0 never fires.
class Timer : public Control {
public:
    Timer(std::string name, int intervalMs, bool enabled = false)
        : Control(std::move(name)), interval_(intervalMs), enabledTimer_(enabled) {}

    int interval() const { return interval_; }
    bool active() const { return enabledTimer_; }
    void setInterval(int ms) {
        if (ms == interval_) return;
        interval_ = ms;
        restarted();
    }
    void setActive(bool on) {
        if (on == enabledTimer_) return;
        enabledTimer_ = on;
        restarted();
    }
    // Enables the timer and starts its period from now, also when it was already running.
    void start() {
        enabledTimer_ = true;
        restarted();
    }
    void attach(TimerHost* host) { host_ = host; }
    void fire() {
        if (onTimer) onTimer();
    }

    std::function<void()> onTimer;

    // The interval while the timer runs, else "off".
    std::string scriptValue() const override {
        return enabledTimer_ ? std::to_string(interval_) : "off";
    }

private:
    void restarted() {
        changed.notify();
        if (host_) host_->timerRestarted(*this);
    }
    int interval_;
    bool enabledTimer_;
    TimerHost* host_ = nullptr;
};

}  // namespace lumivex
