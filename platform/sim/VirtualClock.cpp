#include "platform/sim/VirtualClock.h"

#include <algorithm>

namespace lumivex {

void SimEventLoop::idle() {
    auto next = timers().nextDue();
    if (OperatorSource* s = operatorSource()) {
        auto n = s->nextDue();
        if (n && (!next || *n < *next)) next = n;
    }
    const int64_t now = sim_.nowMs();
    if (next && *next > now)
        sim_.virtualClock().advanceToMs(*next);
    else if (!next)
        sim_.virtualClock().advanceNs(1000000);
}

}  // namespace lumivex
