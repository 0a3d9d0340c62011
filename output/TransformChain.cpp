#include "output/TransformChain.h"

#include <cmath>
#include <utility>

#include "platform/Numbers.h"
#include "show/PointRecord.h"

namespace lumivex {

int TransformChain::gain(int v, int g) {
    if (v < 128) return static_cast<int>(roundHalfEven(v + (128 - v) * (100 - g) / 100.0));
    return static_cast<int>(roundHalfEven(v - (v - 128) * (100 - g) / 100.0));
}

void TransformChain::animationStep() {
    AnimationState& a = state_.anim;
    aimingPass_ = aiming && aiming();
    tick_.read();

    auto mirrorStep = [&](int32_t& angle, double& radians, int64_t& deadline, const Slider& speed) {
        if (tick_.counterReading < deadline) return;
        angle += 2;
        radians = angle * kPi / 90;
        if (angle > AnimationState::kMirrorWrap) angle = 0;
        tick_.read();
        deadline = tick_.counterReading + int64_t{speed.position()} * 5000;
        state_.previewRedraw = 1;
    };
    mirrorStep(a.horMirrorAngle, a.horMirrorRadians, a.horMirrorDeadline, form_.sb8);
    mirrorStep(a.vertMirrorAngle, a.vertMirrorRadians, a.vertMirrorDeadline, form_.sb9);

    if (tick_.counterReading >= a.rotationDeadline) {
        a.rotationRadians = a.rotationAngle * kPi / 90;
        const int s = (30 - form_.sb6.position()) / 4 + 1;
        if (form_.cb33.checked()) a.rotationAngle += a.rotationDirection == 0 ? s : -s;
        if (form_.cb3.checked()) a.rotationAngle += a.rotationDirection == 0 ? s : -s;
        // A continuous rotation would overflow the angle after about 37 hours at the fastest
        // speed; it wraps by whole turns (180 units make one) long before. With the program's
        // value of pi a thousand turns differ from a true multiple by 0.07 degrees, invisible.
        if (a.rotationAngle > AnimationState::kRotationWrap)
            a.rotationAngle -= AnimationState::kRotationWrap;
        if (a.rotationAngle < -AnimationState::kRotationWrap)
            a.rotationAngle += AnimationState::kRotationWrap;
        a.rotationDeadline = tick_.counterReading + int64_t{form_.sb6.position()} * 5000;
        if (a.rotationAngle >= a.rotationLimit) a.rotationDirection = 1;
        if (a.rotationAngle <= -a.rotationLimit) a.rotationDirection = 0;
        if (form_.tb2.position() == 360) {
            if (form_.cb3.checked()) a.rotationDirection = 1;
            if (form_.cb33.checked()) a.rotationDirection = 0;
        }
    }

    if (form_.sb17.position() > 0 && tick_.counterReading >= a.pumpDeadline) {
        a.pumpGain += a.pumpDirection == 0 ? 2 : -2;
        a.pumpDeadline = tick_.counterReading + int64_t{form_.sb17.position()} * 5000;
    }
}

int TransformChain::overrideColour(int code, int override) {
    constexpr int kColourBits = colour::kWhite;
    const bool lit = (code & colour::kBlank) == 0 && (code & kColourBits) != 0;
    if (override == 0 || !lit) return code;
    return (code & ~kColourBits) | (override & kColourBits);
}

void TransformChain::firstHalf() {
    AnimationState& a = state_.anim;
    int32_t& x = state_.x;
    int32_t& y = state_.y;
    // Before everything else, so that the preview shows it and "Invert Blank" inverts it.
    state_.colour = overrideColour(state_.colour, state_.colourOverride);
    // The pump turns at its ends while aiming too, so that it goes on within them after.
    if (a.pumpGain <= 15) a.pumpDirection = 0;
    if (a.pumpGain >= 100) a.pumpDirection = 1;
    if (aimingPass_) return;

    x = gain(x, a.pumpGain);
    y = gain(y, a.pumpGain);

    if (form_.cb3.checked() || form_.cb33.checked()) {
        const double t = a.rotationRadians;
        const double dx = 128 - x, dy = 128 - y;
        x = static_cast<int32_t>(255 - roundHalfEven(std::cos(t) * dx - std::sin(t) * dy + 128));
        y = static_cast<int32_t>(255 - roundHalfEven(std::sin(t) * dx + std::cos(t) * dy + 128));
    }
    if (form_.cb4.checked()) {
        const double p = a.horMirrorRadians, dy = 128 - y;
        y = static_cast<int32_t>(roundHalfEven(std::cos(p) * dy + std::sin(p) * dy / 4 + 128));
    }
    if (form_.cb5.checked()) {
        const double p = a.vertMirrorRadians, dx = 128 - x;
        x = static_cast<int32_t>(roundHalfEven(std::cos(p) * dx + std::sin(p) * dx / 4 + 128));
    }
}

void TransformChain::secondHalf() {
    int32_t& x = state_.x;
    int32_t& y = state_.y;
    const bool moves = !aimingPass_;
    if (moves && form_.cb9.checked()) x = 255 - x;
    if (moves && form_.cb10.checked()) y = 255 - y;
    if (moves && form_.cb11.checked()) std::swap(x, y);
    const int g = form_.sb16.position();
    x = gain(x, g);
    y = gain(y, g);
    x = x > 255 ? 255 : x < 0 ? 0 : x;
    y = y > 255 ? 255 : y < 0 ? 0 : y;
    if (moves && form_.cb37.checked()) state_.colour ^= 255;
}

}  // namespace lumivex
