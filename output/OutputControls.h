#pragma once
// The change handlers of the output sliders and check boxes, "Enable Output" and the
// rotation-speed panel.
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Converters.h"
#include "output/TickClock.h"
#include "platform/Platform.h"

namespace lumivex {

class OutputControls {
public:
    OutputControls(TForm1& form, OutputState& state, TickClock& tick, Converters& converters,
                   EventPump& events)
        : form_(form), state_(state), tick_(tick), converters_(converters), events_(events) {}

    // Start-up's values: the master gain at 0 until the settings give theirs.
    void resetStartValues() { form_.sb16.setPosition(0); }

    void cb14Click() { converters_.current().centre(); }
    void sb2Change();
    void sb3Change();
    void sb4Change();
    void sb6Change() { showPosition(form_.Panel9, form_.sb6); }
    void sb7Change() { showPosition(form_.Panel10, form_.sb7); }
    void sb8Change() { showPosition(form_.Panel13, form_.sb8); }
    void sb9Change() { showPosition(form_.Panel14, form_.sb9); }
    void sb16Change() { showPosition(form_.Panel30, form_.sb16); }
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
