#pragma once
// The fog trigger on the serial port's RTS line, held on for the chosen number of seconds, and
// the choice of the serial port.
#include "form/TForm1.h"
#include "platform/Platform.h"

namespace lumivex {

class Fog {
public:
    Fog(TForm1& form, SerialPort& serial) : form_(form), serial_(serial) {}

    void Panel32Click();
    void Timer3Timer();
    void UpDown1Click();
    void Com11Click() { choosePort(1); }
    void Com21Click() { choosePort(2); }
    bool on() const { return form_.Panel32.colour() == colours::kRed; }

    // Opening a port asks Retry or Abort while the component's error display is on.
    std::function<void()> openPort;

private:
    void choosePort(int n);
    TForm1& form_;
    SerialPort& serial_;
};

}  // namespace lumivex
