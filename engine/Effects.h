#pragma once
// The live effects on the show's 256-point grid as pure functions of (point, effect parameters,
// animation state): nothing here reads a control, a clock or a global. Each call depends on its
// arguments alone, so the same inputs give the same point, and two animation states never
// touch each other.
//
// A pass (one frame) is processed as the output has always processed it:
//   1. animationStep once, before the pass's first point (a pass without points has none);
//   2. for each point in order: firstHalf (the colour override, pumping, rotation, the two
//      mirrors), then secondHalf (Invert X and Y, Swap X / Y, the master gain, the clamp to
//      0..255 and "Invert Blank").
// The preview shows a point between the halves. applyEffects does 1 and 2 for a whole frame.
//
// The arithmetic is the grid's exact rule: doubles with the program's pi of six decimals, and
// every result rounded half to even.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Animation.h"

namespace lumivex {

// One point of the show's grid: coordinates 0..255 (outside that range only between the
// effects, before the clamp) and the point's colour code (the blank bit 1 and the colour bits
// 2, 4, 8; bits above them pass through).
struct GridPoint {
    int32_t x = 0, y = 0, colour = 0;
    bool operator==(const GridPoint&) const = default;
};

// Every value the effects read, by meaning. The comment names the control each one is read
// from, so that searching for a control finds the effect. The defaults are the controls' own
// start-up values: every effect off, the points pass unchanged.
struct EffectParams {
    bool rotateLeft = false;        // cb3 "Rotate left": the angle shrinks at the full arc
    bool rotateRight = false;       // cb33 "Rotate right": the angle grows at the full arc
    bool mirrorHorizontal = false;  // cb4 "Hor. Mirror": y turns about the centre line
    bool mirrorVertical = false;    // cb5 "Vert. Mirror": x turns about the centre line
    bool invertX = false;           // cb9 "Invert X"
    bool invertY = false;           // cb10 "Invert Y"
    bool swapXY = false;            // cb11 "Swap X / Y"
    bool invertBlank = false;       // cb37 "Invert Blank": the colour code's 8 bits inverted
    int rotationSpeed = 1;          // sb6 "Rotating Speed", 1..33: the rotation's step spacing
    int horMirrorSpeed = 1;         // sb8 "Mirrorspeed" of the horizontal mirror, 1..100
    int vertMirrorSpeed = 1;        // sb9 "Mirrorspeed" of the vertical mirror, 1..100
    int masterGain = 100;           // sb16 "Mastergain", 1..100 (%)
    int pumpSpeed = 0;              // sb17 "Pumping Output", 0 (off)..30: the pump's step spacing
    int rotationRange = 360;        // tb2 "Max. Rotate - Arc", 0..360 degrees (360: full turns)
    int colourOverride = 0;         // OutputState::colourOverride (the lighting desk's colour
                                    // channel): 2, 4 ... 14 for every lit point, 0 for none
    bool aiming = false;  // TransformChain::aiming, asked at each pass's animation step: the
                          // projectors are being aimed, the movements are left out
};

namespace effects {

inline constexpr double kPi = 3.141592;  // six decimals, as shows were tuned with
inline constexpr int kBlankBit = 1;
inline constexpr int kColourBits = 2 | 4 | 8;
// Counter ticks (10 MHz) per unit of a speed slider: each step of an animation waits the
// slider's position times this.
inline constexpr int64_t kTicksPerSpeedUnit = 5000;

// Reads the performance counter. The animation step reads it at fixed places (once at the
// start, once more after each mirror that moves), and every reading may cost time (on the
// virtual clock it does), so the readings are the caller's.
using CounterReader = std::function<int64_t()>;

// The pump formula, also the master gain: the share (100 - g) % of v's distance from the
// centre 128 is taken off, rounded half to even.
int gain(int v, int g);

// The colour code of a point under the colour override (0: none): a lit point (blank bit
// clear, at least one colour bit) takes the override's colour bits and keeps its other bits;
// a blank or dark point is left as it is, so the override never lights or darkens a point.
int overrideColour(int code, int override);

// The animation step of a pass: each mirror whose deadline the counter reached turns by 2 units
// (wrapping past kMirrorWrap) and asks for a preview redraw; the rotation, when due, takes the
// radians of its angle, steps by (30 - speed) / 4 + 1 units for each rotate box ticked and turns
// at its limit (or, at the full arc of 360, runs the way the ticked box says); the pump, when on
// and due, steps its gain by 2. previewRedraw is only ever set.
void animationStep(AnimationState& a, const EffectParams& p, const CounterReader& read,
                   bool& previewRedraw);

// The first half of a point's effects: the colour override, then (unless aiming) pumping,
// rotation and the mirrors. The pump's direction turns at its ends (15 and 100) here, at every
// point, also while aiming, so that it goes on within them after.
GridPoint firstHalf(GridPoint pt, const EffectParams& p, AnimationState& a);

// The second half: (unless aiming) Invert X, Invert Y, Swap X / Y; the master gain; the clamp
// to 0..255; (unless aiming) "Invert Blank".
GridPoint secondHalf(GridPoint pt, const EffectParams& p);

// A whole pass: the animation step once (none for an empty frame, as a pass without points has
// none), then both halves on each point in order.
void applyEffects(std::vector<GridPoint>& frame, const EffectParams& p, AnimationState& a,
                  const CounterReader& read, bool& previewRedraw);

}  // namespace effects
}  // namespace lumivex
