#pragma once
// The live effects applied to every point between its decoding and its output, on the shared
// output state: the colour override, pumping, rotation and the two mirrors (first half, before
// the preview), then invert, swap, master gain, clamp and "Invert Blank" (second half), and the
// animation step of each pass. The effects themselves are the pure functions of
// engine/Effects.h; this adapter reads their parameters (params/, the named parameters the
// controls are bound to) at each call, so that a control changed between two points reaches the
// next point; it reads no control of the window.
#include <functional>

#include "engine/Effects.h"
#include "form/OutputState.h"
#include "output/TickClock.h"
#include "params/Param.h"

namespace lumivex {

class TransformChain {
public:
    static constexpr double kPi = effects::kPi;  // six decimals, as shows were tuned with

    // Throws std::logic_error when the set lacks one of the effects' parameters (ParamSet::at).
    TransformChain(const ParamSet& params, OutputState& state, TickClock& tick);

    void animationStep();
    void firstHalf();
    void secondHalf();

    // Whether the projectors are being aimed (the test pattern is the show, one output plays
    // alone or flashes its border). Asked at every pass's animation step: while it holds, the
    // points pass without the movements (pumping, rotation, the mirrors, Invert X and Y, Swap
    // X / Y) and without "Invert Blank", so that the picture lands exactly as drawn; the
    // controls keep their values and the animation runs on, and the colour override and the
    // master gain still apply.
    std::function<bool()> aiming;
    bool aimingPass() const { return aimingPass_; }

    // The effects' parameters as the named parameters and the shared state hold them now.
    EffectParams params() const;

    static int gain(int v, int g) { return effects::gain(v, g); }
    static int overrideColour(int code, int override) {
        return effects::overrideColour(code, override);
    }

private:
    GridPoint point() const { return {state_.x, state_.y, state_.colour}; }
    void setPoint(const GridPoint& p);

    // The parameters read, by name.
    struct Params {
        const Param *rotateLeft, *rotateRight, *mirrorH, *mirrorV, *invertX, *invertY, *swapXY,
            *invertBlank, *rotationSpeed, *mirrorHSpeed, *mirrorVSpeed, *masterGain, *pumping,
            *rotationArc;
    };
    Params p_;
    OutputState& state_;
    TickClock& tick_;
    bool aimingPass_ = false;
};

}  // namespace lumivex
