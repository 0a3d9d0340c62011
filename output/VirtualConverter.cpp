#include "output/VirtualConverter.h"

namespace lumivex {

void VirtualConverter::PortOut(uint16_t port, uint8_t value) {
    if (port == static_cast<uint16_t>(base_)) {
        data_ = value;
        return;
    }
    if (port != static_cast<uint16_t>(base_ + 2)) {
        ++strayWrites;
        return;
    }
    const int prev = control_;
    const int v = value;
    control_ = v;
    auto rose = [&](int bit) { return (v & bit) && !(prev & bit); };
    auto fell = [&](int bit) { return !(v & bit) && (prev & bit); };
    // The switch board idles with bit 3 set; the plain converter never uses bit 3.
    const bool board = (v & 8) || (prev & 8);
    if (board) {
        if (fell(8)) colour_ = data_;
        if (fell(1)) switch_ = data_;
    }
    if (rose(2)) x_ = data_;
    if (fell(4)) {
        BeamPoint p;
        p.x = x_;
        p.y = data_;
        p.switchBoard = board;
        p.blankLine = v & 1;
        p.colour = colour_;
        p.switchValue = switch_;
        if (onPoint) onPoint(p);
    }
}

}  // namespace lumivex
