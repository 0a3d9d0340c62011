#include "platform/sim/VirtualClock.h"

#include <algorithm>

namespace lumivex {

void SimEventLoop::idle() {
    const auto next = nextDue();
    const int64_t now = sim_.nowMs();
    if (next && *next > now)
        sim_.virtualClock().advanceToMs(*next);
    else if (!next)
        sim_.virtualClock().advanceNs(1000000);
}

}  // namespace lumivex
