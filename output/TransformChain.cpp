#include "output/TransformChain.h"

#include "show/PointRecord.h"

namespace lumivex {

static_assert(effects::kBlankBit == colour::kBlank && effects::kColourBits == colour::kWhite,
              "the effects' colour bits are the show's");

TransformChain::TransformChain(const ParamSet& params, OutputState& state, TickClock& tick)
    : p_{&params.at("effects.rotateLeft"),    &params.at("effects.rotateRight"),
         &params.at("effects.mirrorH"),       &params.at("effects.mirrorV"),
         &params.at("effects.invertX"),       &params.at("effects.invertY"),
         &params.at("effects.swapXY"),        &params.at("output.invertBlank"),
         &params.at("effects.rotationSpeed"), &params.at("effects.mirrorHSpeed"),
         &params.at("effects.mirrorVSpeed"),  &params.at("effects.masterGain"),
         &params.at("effects.pumping"),       &params.at("effects.rotationArc")},
      state_(state),
      tick_(tick) {}

EffectParams TransformChain::params() const {
    EffectParams p;
    p.rotateLeft = p_.rotateLeft->value() != 0;
    p.rotateRight = p_.rotateRight->value() != 0;
    p.mirrorHorizontal = p_.mirrorH->value() != 0;
    p.mirrorVertical = p_.mirrorV->value() != 0;
    p.invertX = p_.invertX->value() != 0;
    p.invertY = p_.invertY->value() != 0;
    p.swapXY = p_.swapXY->value() != 0;
    p.invertBlank = p_.invertBlank->value() != 0;
    p.rotationSpeed = p_.rotationSpeed->value();
    p.horMirrorSpeed = p_.mirrorHSpeed->value();
    p.vertMirrorSpeed = p_.mirrorVSpeed->value();
    p.masterGain = p_.masterGain->value();
    p.pumpSpeed = p_.pumping->value();
    p.rotationRange = p_.rotationArc->value();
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
