#include "platform/EventLoop.h"

namespace lumivex {

EventLoop::EventLoop(SystemClock& clock)
    : clock_(clock),
      timers_([this] { return clock_.nowMs(); }),
      guard_([](const std::function<void()>& fn) { fn(); }) {}

void EventLoop::post(std::function<void()> fn) {
    const std::lock_guard<std::mutex> l(postedMutex_);
    posted_.push_back(std::move(fn));
}

void EventLoop::tick(bool operatorWait) {
    toolkitEvents(operatorWait);
    const ShowLockScope held(showLock_);
    std::vector<std::function<void()>> batch;
    {
        const std::lock_guard<std::mutex> l(postedMutex_);
        batch.swap(posted_);
    }
    for (auto& fn : batch) dispatch(fn);
    for (auto& poll : pollers_) dispatch(poll);
    timers_.fireDue([this](const std::function<void()>& fn) { dispatch(fn); }, operatorWait);
    if (operatorWait && source_) {
        const int64_t now = clock_.nowMs();
        dispatch([this, now] { source_->deliverDue(now); });
    }
}

std::optional<int64_t> EventLoop::nextDue() const {
    auto next = timers_.nextDue();
    if (source_) {
        auto n = source_->nextDue();
        if (n && (!next || *n < *next)) next = n;
    }
    return next;
}

void EventLoop::run() {
    while (!quitRequested_) {
        pollOperator();
        if (quitRequested_) break;
        idle();
    }
}

}  // namespace lumivex
