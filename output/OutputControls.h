#pragma once
// The change handlers of the output sliders and check boxes, "Enable Output" and the
// rotation-speed panel.
#include "form/TForm1.h"
#include "output/Converters.h"
#include "form/OutputState.h"
#include "output/TickClock.h"
#include "platform/Platform.h"

namespace lumivex {

class OutputControls {
public:
    OutputControls(TForm1& form, OutputState& state, TickClock& tick, Converters& converters, EventPump& events)
        : form_(form), state_(state), tick_(tick), converters_(converters), events_(events) {}

    void cb14Click() { converters_.current().centre(); }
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
    Converters& converters_;
    EventPump& events_;
};

}  // namespace lumivex
