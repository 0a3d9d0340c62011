#pragma once
// The nine bank switch buttons: selecting one sets the switch value that goes out with the
// next Switch-PCB point write and the next USB frame's TTL word.
#include "form/OutputState.h"
#include "form/TForm1.h"

namespace lumivex {

class BankSwitches {
public:
    BankSwitches(TForm1& form, OutputState& state) : form_(form), state_(state) {}
    // A bank switch button selected (TForm1::bankButtons gives each its value).
    void select(int value) { state_.switchValue = value; }
    void cb38Click() { form_.Panel53.setCaption(form_.cb38.checked() ? "Enabled" : "Disabled"); }

private:
    TForm1& form_;
    OutputState& state_;
};

}  // namespace lumivex
