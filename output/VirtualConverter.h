#pragma once
// The virtual converter: takes the port writes of either wiring and latches them exactly as the
// converter hardware does, giving back the points of the beam. It is the port back end when no
// real port is open, and the road by which tests check the whole way from show file to beam.
#include <cstdint>
#include <functional>
#include <vector>

#include "output/BeamTap.h"
#include "platform/Platform.h"

namespace lumivex {

struct BeamPoint {
    int x = 0, y = 0;
    bool switchBoard = false;  // decoded from the Switch-PCB wiring
    int blankLine = 0;         // normal wiring: control bit 0 at the latch (1: blanking level)
    int colour = 0;            // Switch-PCB wiring: the colour code byte
    int switchValue = 0;       // Switch-PCB wiring: the switch board byte
    friend bool operator==(const BeamPoint&, const BeamPoint&) = default;
};

// A latched point as the laser displays show it. invertedInputs: the laser's blanking and colour
// inputs are inverted ("Invert Blank"). The normal wiring carries no colour: its lit points show
// in the display's beam colour; the Switch-PCB wiring's colour code (2 red, 4 green, 8 blue)
// gives the colour, and codes 1 and those without a colour bit are dark.
TapPoint tapPoint(const BeamPoint& p, bool invertedInputs);

class VirtualConverter : public PortOutput {
public:
    void setBase(int base) { base_ = base; }
    int base() const { return base_; }
    void PortOut(uint16_t port, uint8_t value) override;
    std::string describe() const override { return "virtual converter"; }

    // Called for every latched point.
    std::function<void(const BeamPoint&)> onPoint;
    // Writes to addresses that are neither the data nor the control register of the base.
    long strayWrites = 0;
    int controlRegister() const { return control_; }

private:
    int base_ = 956;
    int data_ = 0;
    int control_ = 0;
    int x_ = 0, colour_ = 0, switch_ = 0;
};

}  // namespace lumivex
