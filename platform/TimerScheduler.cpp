#include "platform/TimerScheduler.h"

namespace lumivex {

void TimerScheduler::add(Timer& t) {
    t.attach(this);
    entries_.push_back({&t, nowMs_() + t.interval(), 0});
}

TimerScheduler::Entry* TimerScheduler::find(Timer& t) {
    for (auto& e : entries_)
        if (e.timer == &t) return &e;
    return nullptr;
}

void TimerScheduler::timerRestarted(Timer& t) {
    if (Entry* e = find(t)) e->due = nowMs_() + t.interval();
}

void TimerScheduler::fireDue(const Dispatch& dispatch, bool reentry) {
    const int64_t now = nowMs_();
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (!e.timer->active() || e.timer->interval() <= 0 || (e.firing && !reentry) || now < e.due)
            continue;
        e.due = now + e.timer->interval();
        ++e.firing;
        Timer* t = e.timer;
        dispatch([t] { t->fire(); });
        --entries_[i].firing;
    }
}

std::optional<int64_t> TimerScheduler::nextDue() const {
    std::optional<int64_t> best;
    for (const auto& e : entries_) {
        if (!e.timer->active() || e.timer->interval() <= 0 || e.firing) continue;
        if (!best || e.due < *best) best = e.due;
    }
    return best;
}

}  // namespace lumivex
