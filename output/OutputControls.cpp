#include "output/OutputControls.h"

#include "platform/Numbers.h"

namespace lumivex {

void OutputControls::sb2Change() {
    form_.Panel3.setCaption(std::to_string(form_.sb2.position()));
    // The point-rate update: events first, then the rate read afresh.
    events_.processMessages();
    const int pps = form_.sb2.position();
    tick_.setRate(pps);
    converters_.forEach([pps](Converter& c) { c.setPointRate(pps); });
}

void OutputControls::sb3Change() {
    state_.blankRepeat = form_.sb3.position();
    form_.Panel4.setCaption(std::to_string(form_.sb3.position()));
}

void OutputControls::sb4Change() {
    form_.Panel6.setCaption(std::to_string(form_.sb4.position()));
    form_.Timer5.setInterval(form_.sb4.position() * 100);
    state_.pointIndex = 0;
}

void OutputControls::sb17Change() {
    form_.Panel33.setCaption(std::to_string(form_.sb17.position()));
    if (form_.sb17.position() == 0) state_.anim.pumpGain = 100;
}

void OutputControls::tb2Change() {
    // Snap to a multiple of 5; setting the snapped position runs this handler once more.
    const int snapped = static_cast<int>(roundHalfEven(form_.tb2.position() / 5.0) * 5);
    form_.tb2.setPosition(snapped);
    state_.anim.rotationLimit = form_.tb2.position() / 4;
    form_.Panel51.setCaption(std::to_string(form_.tb2.position()));
}

void OutputControls::cb3Click() {
    if (form_.cb3.checked()) form_.cb33.setChecked(false);
    state_.anim.rotationAngle = 0;
}

void OutputControls::cb33Click() {
    if (form_.cb33.checked()) form_.cb3.setChecked(false);
    state_.anim.rotationAngle = 0;
}

void OutputControls::Panel9Click() {
    form_.Panel9.setColour(form_.Panel9.colour() == colours::kFace ? colours::kRed : colours::kFace);
}

}  // namespace lumivex
