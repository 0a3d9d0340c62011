#pragma once
// The live effects applied to every point between its decoding and its output: the colour
// override, pumping, rotation and the two mirrors (first half, before the preview), then invert,
// swap, master gain, clamp and "Invert Blank" (second half), and the animation step of each pass.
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
};

}  // namespace lumivex
