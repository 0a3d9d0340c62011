#include "platform/qt/QtEventLoop.h"

#include <QCoreApplication>
#include <QThread>

namespace lumivex {

void QtEventLoop::toolkitEvents(bool) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::microseconds(250)) return;
    last_ = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::idle() {
    const int64_t now = clock().nowMs();
    const auto next = nextDue();
    if (next && *next <= now) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::usleep(500);
}

}  // namespace lumivex
