#pragma once
// The animation state of the live effects: the rotation's, the mirrors' and the pump's positions
// and the counter readings at which each moves next. The effects read it at every point and the
// animation step moves it once per pass (engine/Effects.h); it belongs to one stream of passes,
// so two outputs that animate apart each keep one of their own.
#include <cstdint>

namespace lumivex {

struct AnimationState {
    int32_t rotationAngle = 0;  // units of 2 degrees, no wrap-around
    double rotationRadians = 0.0;
    int rotationDirection = 0;  // 0: the angle grows, 1: it shrinks
    int32_t rotationLimit = 360;
    int32_t horMirrorAngle = 0, vertMirrorAngle = 0;
    double horMirrorRadians = 0.0, vertMirrorRadians = 0.0;
    static constexpr int32_t kMirrorWrap = 360;
    static constexpr int32_t kRotationWrap = 180 * 1000;  // a thousand whole turns
    int32_t pumpGain = 0;
    int pumpDirection = 0;  // 0: the gain grows, 1: it shrinks
    int64_t horMirrorDeadline = 0, vertMirrorDeadline = 0, rotationDeadline = 0, pumpDeadline = 0;

    bool operator==(const AnimationState&) const = default;
};

}  // namespace lumivex
