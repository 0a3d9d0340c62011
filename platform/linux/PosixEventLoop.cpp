/*
 * Returns at once when something is due and otherwise naps briefly, so the caller must keep
 * calling.
 */
#include "platform/linux/PosixEventLoop.h"

#include <time.h>

namespace lumivex {

void PosixEventLoop::idle() {
    const int64_t now = clock().nowMs();
    const auto next = nextDue();
    if (next && *next <= now) return;
    timespec ts{0, 1000000};  // one millisecond
    nanosleep(&ts, nullptr);
}

}  // namespace lumivex
