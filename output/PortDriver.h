#pragma once
// The parallel-port converter: the byte sequences of a point in both wirings, the park, centre,
// stop and blank sequences, and the port menu.
#include <cstdint>

#include "app/TForm1.h"
#include "output/OutputState.h"
#include "output/TickClock.h"
#include "platform/Platform.h"

namespace lumivex {

class PortDriver {
public:
    PortDriver(TForm1& form, OutputState& state, TickClock& tick, PortOutput& port, EventPump& events,
               SystemClock& clock)
        : form_(form), state_(state), tick_(tick), port_(port), events_(events), clock_(clock) {}

    // A short fixed busy delay between writes that the optimiser cannot remove.
    static void settle();

    void normalPointWrite(int x, int y, int colour);
    void switchPcbPointWrite(int x, int y, int colour, int switchValue);
    void beamPark();
    void centreAndPark();
    void switchPcbStopWrite();
    void switchPcbBlankWrite();
    void lissajousPointWrite(int x, int y, int blankBit);

    // Whether the last thing written may have left the beam lit (a lit point, not yet parked).
    bool beamMayBeLit() const { return mayBeLit_; }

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
    void control(uint8_t v) { port_.PortOut(static_cast<uint16_t>(state_.portBase + 2), v); }
    void data(uint8_t v) { port_.PortOut(static_cast<uint16_t>(state_.portBase), v); }
    void controlS(uint8_t v) {
        control(v);
        settle();
    }
    void dataS(uint8_t v) {
        data(v);
        settle();
    }
    bool usbSelected() const { return state_.portBase == kUsbPortBase; }

    TForm1& form_;
    OutputState& state_;
    TickClock& tick_;
    PortOutput& port_;
    EventPump& events_;
    SystemClock& clock_;
    bool mayBeLit_ = false;
};

}  // namespace lumivex
