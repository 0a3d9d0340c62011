#pragma once
// The change handlers of the output sliders and check boxes, "Enable Output" and the
// rotation-speed panel.
#include "app/TForm1.h"
#include "output/Easylase.h"
#include "output/OutputState.h"
#include "output/PortDriver.h"
#include "output/TickClock.h"
#include "platform/Platform.h"

namespace lumivex {

class OutputControls {
public:
    OutputControls(TForm1& form, OutputState& state, TickClock& tick, PortDriver& port, Easylase& usb,
                   EventPump& events)
        : form_(form), state_(state), tick_(tick), port_(port), usb_(usb), events_(events) {}

    void cb14Click() { port_.centreAndPark(); }
    void sb2Change();
    void sb3Change();
    void sb4Change();
    void sb6Change() { form_.Panel9.setCaption(std::to_string(form_.sb6.position())); }
    void sb7Change() { form_.Panel10.setCaption(std::to_string(form_.sb7.position())); }
    void sb8Change() { form_.Panel13.setCaption(std::to_string(form_.sb8.position())); }
    void sb9Change() { form_.Panel14.setCaption(std::to_string(form_.sb9.position())); }
    void sb16Change() { form_.Panel30.setCaption(std::to_string(form_.sb16.position())); }
    void sb17Change();
    void tb2Change();
    void cb3Click();
    void cb33Click();
    void cb37Click() {}
    void Panel9Click();

private:
    TForm1& form_;
    OutputState& state_;
    TickClock& tick_;
    PortDriver& port_;
    Easylase& usb_;
    EventPump& events_;
};

}  // namespace lumivex
