#include "engine/Effects.h"

#include <cmath>
#include <utility>

#include "platform/Numbers.h"

namespace lumivex::effects {

int gain(int v, int g) {
    if (v < 128) return static_cast<int>(roundHalfEven(v + (128 - v) * (100 - g) / 100.0));
    return static_cast<int>(roundHalfEven(v - (v - 128) * (100 - g) / 100.0));
}

int overrideColour(int code, int override) {
    const bool lit = (code & kBlankBit) == 0 && (code & kColourBits) != 0;
    if (override == 0 || !lit) return code;
    return (code & ~kColourBits) | (override & kColourBits);
}

void animationStep(AnimationState& a, const EffectParams& p, const CounterReader& read,
                   bool& previewRedraw) {
    int64_t now = read();

    auto mirrorStep = [&](int32_t& angle, double& radians, int64_t& deadline, int speed) {
        if (now < deadline) return;
        angle += 2;
        radians = angle * kPi / 90;
        if (angle > AnimationState::kMirrorWrap) angle = 0;
        now = read();
        deadline = now + int64_t{speed} * kTicksPerSpeedUnit;
        previewRedraw = true;
    };
    mirrorStep(a.horMirrorAngle, a.horMirrorRadians, a.horMirrorDeadline, p.horMirrorSpeed);
    mirrorStep(a.vertMirrorAngle, a.vertMirrorRadians, a.vertMirrorDeadline, p.vertMirrorSpeed);

    if (now >= a.rotationDeadline) {
        a.rotationRadians = a.rotationAngle * kPi / 90;
        const int s = (30 - p.rotationSpeed) / 4 + 1;
        if (p.rotateRight) a.rotationAngle += a.rotationDirection == 0 ? s : -s;
        if (p.rotateLeft) a.rotationAngle += a.rotationDirection == 0 ? s : -s;
        // A continuous rotation would overflow the angle after about 37 hours at the fastest
        // speed; it wraps by whole turns (180 units make one) long before. With the program's
        // value of pi a thousand turns differ from a true multiple by 0.07 degrees, invisible.
        if (a.rotationAngle > AnimationState::kRotationWrap)
            a.rotationAngle -= AnimationState::kRotationWrap;
        if (a.rotationAngle < -AnimationState::kRotationWrap)
            a.rotationAngle += AnimationState::kRotationWrap;
        a.rotationDeadline = now + int64_t{p.rotationSpeed} * kTicksPerSpeedUnit;
        if (a.rotationAngle >= a.rotationLimit) a.rotationDirection = 1;
        if (a.rotationAngle <= -a.rotationLimit) a.rotationDirection = 0;
        if (p.rotationRange == 360) {
            if (p.rotateLeft) a.rotationDirection = 1;
            if (p.rotateRight) a.rotationDirection = 0;
        }
    }

    if (p.pumpSpeed > 0 && now >= a.pumpDeadline) {
        a.pumpGain += a.pumpDirection == 0 ? 2 : -2;
        a.pumpDeadline = now + int64_t{p.pumpSpeed} * kTicksPerSpeedUnit;
    }
}

GridPoint firstHalf(GridPoint pt, const EffectParams& p, AnimationState& a) {
    // Before everything else, so that the preview shows it and "Invert Blank" inverts it.
    pt.colour = overrideColour(pt.colour, p.colourOverride);
    // The pump turns at its ends while aiming too, so that it goes on within them after.
    if (a.pumpGain <= 15) a.pumpDirection = 0;
    if (a.pumpGain >= 100) a.pumpDirection = 1;
    if (p.aiming) return pt;

    pt.x = gain(pt.x, a.pumpGain);
    pt.y = gain(pt.y, a.pumpGain);

    if (p.rotateLeft || p.rotateRight) {
        const double t = a.rotationRadians;
        const double dx = 128 - pt.x, dy = 128 - pt.y;
        pt.x = static_cast<int32_t>(255 - roundHalfEven(std::cos(t) * dx - std::sin(t) * dy + 128));
        pt.y = static_cast<int32_t>(255 - roundHalfEven(std::sin(t) * dx + std::cos(t) * dy + 128));
    }
    if (p.mirrorHorizontal) {
        const double m = a.horMirrorRadians, dy = 128 - pt.y;
        pt.y = static_cast<int32_t>(roundHalfEven(std::cos(m) * dy + std::sin(m) * dy / 4 + 128));
    }
    if (p.mirrorVertical) {
        const double m = a.vertMirrorRadians, dx = 128 - pt.x;
        pt.x = static_cast<int32_t>(roundHalfEven(std::cos(m) * dx + std::sin(m) * dx / 4 + 128));
    }
    return pt;
}

GridPoint secondHalf(GridPoint pt, const EffectParams& p) {
    const bool moves = !p.aiming;
    if (moves && p.invertX) pt.x = 255 - pt.x;
    if (moves && p.invertY) pt.y = 255 - pt.y;
    if (moves && p.swapXY) std::swap(pt.x, pt.y);
    pt.x = gain(pt.x, p.masterGain);
    pt.y = gain(pt.y, p.masterGain);
    pt.x = pt.x > 255 ? 255 : pt.x < 0 ? 0 : pt.x;
    pt.y = pt.y > 255 ? 255 : pt.y < 0 ? 0 : pt.y;
    if (moves && p.invertBlank) pt.colour ^= 255;
    return pt;
}

void applyEffects(std::vector<GridPoint>& frame, const EffectParams& p, AnimationState& a,
                  const CounterReader& read, bool& previewRedraw) {
    if (frame.empty()) return;
    animationStep(a, p, read, previewRedraw);
    for (GridPoint& pt : frame) pt = secondHalf(firstHalf(pt, p, a), p);
}

}  // namespace lumivex::effects
