#include "switching/Fog.h"

namespace lumivex {

void Fog::Panel32Click() {
    if (!on()) {
        form_.Panel32.setColour(colours::kRed);
        serial_.setRts(true);
        form_.Timer3.setInterval(form_.UpDown1.position() * 1000);
        form_.Timer3.start();
    } else {
        form_.Panel32.setColour(colours::kFace);
        serial_.setRts(false);
        form_.Timer3.setActive(false);
    }
}

void Fog::Timer3Timer() {
    form_.Panel32.setColour(colours::kFace);
    serial_.setRts(false);
    form_.Timer3.setActive(false);
}

void Fog::UpDown1Click() {
    const int seconds = form_.UpDown1.position();
    form_.Panel32.setCaption("Fog " + std::to_string(seconds) + " s.");
    // A new interval restarts a running countdown from now.
    form_.Timer3.setInterval(seconds * 1000);
}

void Fog::choosePort(int n) {
    serial_.close();
    serial_.setPortNumber(n);
    if (openPort)
        openPort();
    else
        serial_.open();
    form_.Com11.setChecked(n == 1);
    form_.Com21.setChecked(n == 2);
    form_.cb15.setCaption("Aktiv an Com " + std::to_string(n));
}

}  // namespace lumivex
