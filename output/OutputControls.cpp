/*
 * Carries slider and check box changes into the tick clock, the converters and the shared output
 * state, which the run loop reads while these handlers run inside its event processing.
 */
#include "output/OutputControls.h"

#include "platform/Numbers.h"

namespace lumivex {

void OutputControls::sb2Change() {
    showPosition(form_.Panel3, form_.sb2);
    // The point-rate update: events first, then the rate read afresh.
    events_.processMessages();
    // Read after the events, so a slider moved during them is not overwritten by an older rate.
    const int pps = form_.sb2.position();
    tick_.setRate(pps);
    converters_.forEach([pps](Converter& c) { c.setPointRate(pps); });
}

void OutputControls::sb3Change() {
    state_.blankRepeat = form_.sb3.position();
    showPosition(form_.Panel4, form_.sb3);
}

void OutputControls::sb4Change() {
    showPosition(form_.Panel6, form_.sb4);
    form_.Timer5.setInterval(form_.sb4.position() * 100);
    // The pass reads records by this index, so it goes back to the picture's first record.
    state_.pointIndex = 0;
}

void OutputControls::sb17Change() {
    showPosition(form_.Panel33, form_.sb17);
    if (form_.sb17.position() == 0) state_.anim.pumpGain = 100;
}

void OutputControls::tb2Change() {
    // Snap to a multiple of 5; setting the snapped position runs this handler once more.
    const int snapped = static_cast<int>(roundHalfEven(form_.tb2.position() / 5.0) * 5);
    form_.tb2.setPosition(snapped);
    state_.anim.rotationLimit = form_.tb2.position() / 4;
    showPosition(form_.Panel51, form_.tb2);
}

void OutputControls::cb3Click() {
    // The two boxes exclude each other; unchecking one never checks the other, so both may be off.
    if (form_.cb3.checked()) form_.cb33.setChecked(false);
    state_.anim.rotationAngle = 0;
}

void OutputControls::cb33Click() {
    if (form_.cb33.checked()) form_.cb3.setChecked(false);
    state_.anim.rotationAngle = 0;
}

void OutputControls::Panel9Click() {
    form_.Panel9.setColour(form_.Panel9.colour() == colours::kFace ? colours::kRed
                                                                   : colours::kFace);
}

}  // namespace lumivex
