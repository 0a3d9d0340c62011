#pragma once
// The live effects applied to every point between its decoding and its output, on the shared
// output state: the colour override, pumping, rotation and the two mirrors (first half, before
// the preview), then invert, swap, master gain, clamp and "Invert Blank" (second half), and the
// animation step of each pass. The effects themselves are the pure functions of
// engine/Effects.h; this adapter reads their parameters from the window's controls at each
// call, so that a control changed between two points reaches the next point.
#include <functional>

#include "engine/Effects.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/TickClock.h"

namespace lumivex {

class TransformChain {
public:
    static constexpr double kPi = effects::kPi;  // six decimals, as shows were tuned with

    TransformChain(TForm1& form, OutputState& state, TickClock& tick)
        : form_(form), state_(state), tick_(tick) {}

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

    // The effects' parameters as the controls and the shared state hold them now.
    EffectParams params() const;

    static int gain(int v, int g) { return effects::gain(v, g); }
    static int overrideColour(int code, int override) {
        return effects::overrideColour(code, override);
    }

private:
    GridPoint point() const { return {state_.x, state_.y, state_.colour}; }
    void setPoint(const GridPoint& p);

    TForm1& form_;
    OutputState& state_;
    TickClock& tick_;
    bool aimingPass_ = false;
};

}  // namespace lumivex
