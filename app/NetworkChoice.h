#pragma once
// Choosing a network converter: from the command line, from the choice remembered at the last
// start, or in the port menu ("Network converter..."), where the Ether Dreams that announce
// themselves on the local network are offered by name and address and any address can be
// typed; the USB converters (Helios, LaserCube) plugged in are offered by name or serial
// number, and one present but not usable with the reason. The chosen converter replaces the port
// menu's choice until a port is chosen again; the parallel port stays closed behind it and the
// virtual converter takes over should it fail.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/NetworkDevices.h"
#include "app/PortSelector.h"
#include "output/net/EtherDreamStreamer.h"
#include "platform/NetTransport.h"

namespace lumivex {

class NetworkChoice {
public:
    // remember: whether choices are written beside the settings file (never in simulation).
    // Takes over the port menu's "Network converter..." and hears every port chosen there.
    NetworkChoice(Application& app, PortSelector& ports, NetTransport& transport, bool remember);

    // Puts the device's converter in use; false (the operator told why) when it cannot start.
    bool use(const NetworkDevice& device);
    // The remembered device, if any.
    std::optional<NetworkDevice> remembered();
    // The port menu's "Network converter..." command.
    void menuClick();
    // The choices the menu offers now: announced Ether Dreams, the USB converters plugged in,
    // then the remembered device.
    std::vector<std::string> offers();
    // Takes the Ether Dreams' announcements while listening, and follows a converter in use
    // that has moved to a new address; called at every round of event processing.
    void poll();
    // Whether the announcements are being listened to: only once the menu has been opened or
    // while a network converter is in use.
    bool listening() const { return listening_; }

    // Every point handed to the network converter in use (the laser display).
    std::function<void(const NetPoint&)> onPoint;
    // Whether converters play from threads of their own (a real run) or are stepped on the
    // clock (a simulation).
    bool threaded = true;
    // The bus of the USB converters; none in a simulation.
    UsbBus* usb = nullptr;

private:
    // A port chosen in the menu: the remembered network converter is forgotten.
    void portChosen();
    void listen();
    std::int64_t nowUs() const;

    Application& app_;
    PortSelector& ports_;
    NetTransport& transport_;
    bool remember_;
    EtherDreamListener listener_;
    bool listening_ = false;
    std::optional<NetworkDevice> inUse_;  // the device of the converter in use
};

}  // namespace lumivex
