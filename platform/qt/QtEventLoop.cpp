#include "platform/qt/QtEventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <thread>

namespace lumivex {

namespace {
constexpr int64_t kNsPerMs = 1'000'000;
// The last stretch before a timer or a scripted action falls due is slept exactly, without the
// toolkit: its own timers wake up to a millisecond late, and a timer's next period starts from
// the moment it fires.
constexpr int64_t kExactNs = 3 * kNsPerMs;
}  // namespace

QtEventLoop::QtEventLoop(SystemClock& clock) : EventLoop(clock) {
    wakeUp_.setSingleShot(true);
    wakeUp_.setTimerType(Qt::PreciseTimer);
}

void QtEventLoop::wake() {
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->wakeUp();
}

int64_t QtEventLoop::nowNs() {
    const int64_t counter = clock().readCounter(), frequency = clock().counterFrequency();
    return counter / frequency * 1'000'000'000 + counter % frequency * 1'000'000'000 / frequency;
}

void QtEventLoop::toolkitEvents(bool) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::microseconds(250)) return;
    last_ = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (refresh_ && now - refreshed_ >= std::chrono::milliseconds(kRefreshMs)) {
        refreshed_ = now;
        refresh_();
    }
}

void QtEventLoop::idle() {
    int64_t waitNs = kIdlePollMs * kNsPerMs;
    if (const auto next = nextDue()) {
        const int64_t dueInNs = *next * kNsPerMs - nowNs();
        if (dueInNs <= 0) return;
        if (dueInNs <= kExactNs) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(dueInNs));
            return;
        }
        waitNs = std::min(waitNs, dueInNs - kExactNs);
    }
    if (refresh_) {
        refreshed_ = std::chrono::steady_clock::now();
        refresh_();
    }
    wakeUp_.start(static_cast<int>(std::max<int64_t>(1, waitNs / kNsPerMs)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wakeUp_.stop();
    last_ = std::chrono::steady_clock::now();
}

}  // namespace lumivex
