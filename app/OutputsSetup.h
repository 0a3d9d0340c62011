#pragma once
// The outputs beside the port menu's choice, built from their settings: the converter each one's
// device names, opened and started, handed to Converters. They come from the outputs file (a
// real run), from each --device beyond the first (for that run), from the Outputs window and from
// the script console. A device is named as --device names it, and also "usb" (the USB EasyLase)
// and by the kinds of the registry that only outputs take ("virtual[:NAME]", a frame converter
// without hardware, drawn on the laser display and, in a simulation, written to the trace).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Application.h"
#include "output/OutputSettings.h"
#include "platform/NetTransport.h"
#include "platform/UsbBus.h"

namespace lumivex {

class OutputsSetup {
public:
    // threaded: converters play from threads of their own (a real run) or are stepped on the
    // clock (a simulation). usb: the bus of the USB DACs; none in a simulation.
    OutputsSetup(Application& app, NetTransport& transport, bool threaded, UsbBus* usb)
        : app_(app), transport_(transport), threaded_(threaded), usb_(usb) {}

    // Adds an output and starts its converter; false with why when it cannot be added (a name
    // taken, a device that does not parse, one not simulated). A converter that does not open
    // is added all the same, failed, with the reason in its state: its block is kept.
    bool add(const OutputSettings& settings, std::string& why);
    void remove(const std::string& name);
    // Makes a converter without hardware take nothing for ms (the script console's hung
    // converter); false for an output whose converter cannot.
    bool hang(const std::string& name, std::int64_t ms);

    // The frame of an output without hardware as it begins to play, and its stop (the trace, the
    // laser display); told on the thread that plays it.
    std::function<void(const std::string& name, const std::vector<NetPoint>& frame,
                       std::uint32_t rate)>
        onVirtualFrame;
    std::function<void(const std::string& name)> onVirtualStop;
    // Every point handed to an output's frame converter, with the output's name (the laser
    // display).
    std::function<void(const std::string& name, const NetPoint& p)> onPoint;

private:
    Application& app_;
    NetTransport& transport_;
    bool threaded_;
    UsbBus* usb_;
    // The outputs whose converters can be made to hang, by name.
    std::map<std::string, std::function<void(std::int64_t untilUs)>> hangs_;
};

// A device name as outputs take it; empty when it is good, else why not.
std::string checkOutputDevice(const std::string& device);

}  // namespace lumivex
