#pragma once
// The live effects applied to every point between its decoding and its output: the colour
// override, pumping, rotation and the two mirrors (first half, before the preview), then invert,
// swap, master gain, clamp and "Invert Blank" (second half), and the animation step of each pass.
#include <functional>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/TickClock.h"

namespace lumivex {

class TransformChain {
public:
    static constexpr double kPi = 3.141592;  // six decimals, as shows were tuned with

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

    // The pump formula, also used by the master gain: the share (100 - g) % of the point's
    // distance from the centre 128 is taken off.
    static int gain(int v, int g);

    // The colour code of a point under the colour override (0: none): a lit point (blank bit
    // clear, at least one colour bit) takes the override's colour bits and keeps its other bits;
    // a blank or dark point is left as it is, so the override never lights or darkens a point.
    static int overrideColour(int code, int override);

private:
    TForm1& form_;
    OutputState& state_;
    TickClock& tick_;
    bool aimingPass_ = false;
};

}  // namespace lumivex
