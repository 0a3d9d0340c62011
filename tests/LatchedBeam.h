#pragma once
// The beam as the virtual converter latches it from the parallel port's writes in the normal
// wiring: x, y and whether it was lit, point by point (a park latches a dark point).
#include <vector>

#include "output/VirtualConverter.h"
#include "platform/sim/RecordingPort.h"

namespace lumivex::test {

struct Latched {
    int x, y;
    bool lit;
};

inline std::vector<Latched> latched(const std::vector<RecordingPort::Write>& writes) {
    VirtualConverter vc;
    std::vector<Latched> out;
    vc.onPoint = [&](const BeamPoint& p) { out.push_back({p.x, p.y, p.blankLine == 0}); };
    for (const auto& w : writes) vc.PortOut(w.port, w.value);
    return out;
}

// Whether any point from index `from` on was lit.
inline bool litFrom(const std::vector<Latched>& points, size_t from) {
    for (size_t i = from; i < points.size(); ++i)
        if (points[i].lit) return true;
    return false;
}

}  // namespace lumivex::test
