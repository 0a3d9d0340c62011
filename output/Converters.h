#pragma once
// The converters of the program and the one choice among them: the port menu picks the parallel
// port (at one of its addresses) or the USB converter, "Switch Board" picks the parallel port's
// wiring. Everything that writes to the beam asks current(); nothing else knows which converter
// is in use.
#include <functional>

#include "form/TForm1.h"
#include "output/Converter.h"
#include "output/Easylase.h"
#include "form/OutputState.h"
#include "output/ParallelConverters.h"
#include "output/PortDriver.h"
#include "output/UsbConverter.h"

namespace lumivex {

class Converters {
public:
    Converters(TForm1& form, OutputState& state, PortDriver& port, Easylase& usb)
        : form_(form), state_(state), normal_(port), switchPcb_(port, state), usb_(usb) {}

    Converter& current();
    // Every converter, for what all of them must hear (halt, the point rate).
    void forEach(const std::function<void(Converter&)>& fn);

    // The port menu.
    void H2781Click() { choosePort(632, "Port=632"); }
    void Hex3781Click() { choosePort(888, "Port=888"); }
    void Hex3BC1Click() { choosePort(956, "Port=956"); }
    void Hex10001Click() { choosePort(57344, "Port=57344"); }
    void EasyLaseUSB1Click() { choosePort(kUsbPortBase, "USB EasyLase"); }

    // Told when the port base changes, so that the port back end can follow it.
    std::function<void(int32_t base)> onPortBaseChanged;

private:
    void choosePort(int32_t base, const char* caption);

    TForm1& form_;
    OutputState& state_;
    NormalWiringConverter normal_;
    SwitchPcbConverter switchPcb_;
    UsbConverter usb_;
};

}  // namespace lumivex
