#pragma once
// The common part of every event pump: timers, the operator's actions and the guard that turns
// an operation's error into a message box instead of unwinding the whole program.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/Platform.h"
#include "platform/ShowLock.h"
#include "platform/TimerScheduler.h"

namespace lumivex {

// A source of operator actions that the program takes only while it waits for the operator
// (the script console; a test's scripted clicks).
class OperatorSource {
public:
    virtual ~OperatorSource() = default;
    // Delivers the next action if it has fallen due at nowMs; true if one was delivered.
    virtual bool deliverDue(int64_t nowMs) = 0;
    // When the next action falls due, if one is waiting.
    virtual std::optional<int64_t> nextDue() const = 0;
    virtual bool finished() const = 0;
};

class EventLoop : public EventPump {
public:
    using Guard = std::function<void(const std::function<void()>&)>;

    explicit EventLoop(SystemClock& clock);

    TimerScheduler& timers() { return timers_; }
    SystemClock& clock() { return clock_; }
    void setOperatorSource(OperatorSource* s) { source_ = s; }
    OperatorSource* operatorSource() const { return source_; }
    // Every delivered event runs inside the guard, which reports errors to the operator.
    void setGuard(Guard g) { guard_ = std::move(g); }
    void dispatch(const std::function<void()>& fn) { guard_(fn); }
    // Queues an event for the next processing of events (from any thread).
    void post(std::function<void()> fn);
    // With the show on a thread of its own: a round of events holds the show lock once for all
    // it delivers (the posted events, the pollers, the timers, the operator's action), so that
    // the show's thread hands the lock over once a round rather than once an event.
    void setShowLock(ShowLock* lock) { showLock_ = lock; }
    // A source of events polled at every processing of events (a device's queue).
    void addPoller(std::function<void()> poll) { pollers_.push_back(std::move(poll)); }

    // On the show's thread (ShowLock::ofThisThread), processing events means letting the window
    // thread deliver its events (the lock's yield): that thread alone processes them.
    void processMessages() override {
        if (ShowLock* show = ShowLock::ofThisThread()) return show->yield();
        tick(false);
    }
    void pollOperator() override {
        if (ShowLock* show = ShowLock::ofThisThread()) return show->yield();
        tick(true);
    }

    // The top-level loop: processes events until quit() is called.
    void run();
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

protected:
    // The toolkit's own part of event processing (real input, painting) or, on the virtual
    // clock, the time that one round of event processing takes.
    virtual void toolkitEvents(bool operatorWait) = 0;
    // Nothing is due: wait for the next thing (sleep briefly, or jump the virtual clock).
    virtual void idle() = 0;
    // When the next timer or operator action falls due, if any.
    std::optional<int64_t> nextDue() const;

private:
    void tick(bool operatorWait);
    SystemClock& clock_;
    TimerScheduler timers_;
    OperatorSource* source_ = nullptr;
    Guard guard_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> pollers_;
    bool quitRequested_ = false;
    ShowLock* showLock_ = nullptr;
};

}  // namespace lumivex
