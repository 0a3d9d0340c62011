#include "platform/linux/PosixEventLoop.h"

#include <time.h>

namespace lumivex {

void PosixEventLoop::idle() {
    const int64_t now = clock().nowMs();
    auto next = timers().nextDue();
    if (OperatorSource* s = operatorSource()) {
        auto n = s->nextDue();
        if (n && (!next || *n < *next)) next = n;
    }
    if (next && *next <= now) return;
    timespec ts{0, 1000000};  // one millisecond
    nanosleep(&ts, nullptr);
}

}  // namespace lumivex
