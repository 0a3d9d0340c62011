#include "output/VirtualConverter.h"

namespace lumivex {

TapPoint tapPoint(const BeamPoint& p, bool invertedInputs) {
    TapPoint t;
    t.x = static_cast<std::int16_t>(p.x);
    t.y = static_cast<std::int16_t>(p.y);
    if (!p.switchBoard) {
        t.flags = TapPoint::kBeamColour;
        if ((p.blankLine == 0) != invertedInputs) t.flags |= TapPoint::kLit;
        return t;
    }
    const int code = invertedInputs ? (p.colour ^ 255) : p.colour;
    t.r = (code & 2) ? 255 : 0;
    t.g = (code & 4) ? 255 : 0;
    t.b = (code & 8) ? 255 : 0;
    if (code != 1 && (code & 14) != 0) t.flags = TapPoint::kLit;
    return t;
}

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
