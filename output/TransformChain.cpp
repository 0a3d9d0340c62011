#include "output/TransformChain.h"

#include "show/PointRecord.h"

namespace lumivex {

static_assert(effects::kBlankBit == colour::kBlank && effects::kColourBits == colour::kWhite,
              "the effects' colour bits are the show's");

EffectParams TransformChain::params() const {
    EffectParams p;
    p.rotateLeft = form_.cb3.checked();
    p.rotateRight = form_.cb33.checked();
    p.mirrorHorizontal = form_.cb4.checked();
    p.mirrorVertical = form_.cb5.checked();
    p.invertX = form_.cb9.checked();
    p.invertY = form_.cb10.checked();
    p.swapXY = form_.cb11.checked();
    p.invertBlank = form_.cb37.checked();
    p.rotationSpeed = form_.sb6.position();
    p.horMirrorSpeed = form_.sb8.position();
    p.vertMirrorSpeed = form_.sb9.position();
    p.masterGain = form_.sb16.position();
    p.pumpSpeed = form_.sb17.position();
    p.rotationRange = form_.tb2.position();
    p.colourOverride = state_.colourOverride;
    p.aiming = aimingPass_;
    return p;
}

void TransformChain::setPoint(const GridPoint& p) {
    state_.x = p.x;
    state_.y = p.y;
    state_.colour = p.colour;
}

void TransformChain::animationStep() {
    aimingPass_ = aiming && aiming();
    bool redraw = false;
    // Every reading goes through the tick clock, which keeps it as the shared counter reading.
    effects::animationStep(
        state_.anim, params(), [this] { return tick_.read(); }, redraw);
    if (redraw) state_.previewRedraw = 1;
}

void TransformChain::firstHalf() { setPoint(effects::firstHalf(point(), params(), state_.anim)); }

void TransformChain::secondHalf() { setPoint(effects::secondHalf(point(), params())); }

}  // namespace lumivex
