#pragma once
// Choosing a network converter: from the command line, from the choice remembered at the last
// start, or in the port menu ("Network converter..."), where the units each kind of the registry
// finds (announcing themselves on the local network, answering a scan, plugged in on the USB bus)
// are offered by name and address, one present but not usable with the reason, and any device
// can be typed. The chosen converter replaces the port menu's choice until a port is chosen
// again; the parallel port stays closed behind it and the virtual converter takes over should it
// fail.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/NetworkDevices.h"
#include "app/PortSelector.h"
#include "devices/DeviceRegistry.h"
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
    // The menu's question: every kind it can reach, with the USB bus or without it.
    static std::string question(bool usb);
    // The choices the menu offers now: the units each kind found, in the kinds' order, then the
    // remembered device.
    std::vector<std::string> offers();
    // Takes the announcements and the answers to scans while looking, and follows a converter in
    // use that has moved to a new address; called at every round of event processing.
    void poll();
    // Whether units are being looked for: only once the menu has been opened or while a network
    // converter is in use.
    bool listening() const;

    // Every point handed to the network converter in use (the laser display).
    std::function<void(const NetPoint&)> onPoint;
    // Whether converters play from threads of their own (a real run) or are stepped on the
    // clock (a simulation).
    bool threaded = true;
    // Where scans for units go once the menu has been opened, or while a unit in use that a scan
    // finds is away (a real run: the local network's broadcast address, port 0: each kind's
    // own); none, none are sent.
    std::vector<NetAddress> scanTargets;
    std::vector<NetAddress>& idnScanTargets = scanTargets;
    // The finder of a kind (its name in the registry); the units that answered the scans are
    // the scanning kind's (idnScanner(), as the tests ask for it).
    const DeviceFinder* finder(std::string_view kind) const;
    const DeviceFinder& idnScanner() const { return *finder("idn"); }
    // The bus of the USB converters; none in a simulation.
    UsbBus* usb = nullptr;

private:
    // A port chosen in the menu: the remembered network converter is forgotten.
    void portChosen();
    // Every finder looks (the menu was opened); returns how long a first look needs (ms).
    int look();
    DeviceFinder* finder(std::string_view kind);
    // How long the scans go on after the menu was opened, and until when they do.
    static constexpr std::int64_t kScanAfterMenuUs = 10000000;
    std::int64_t scanUntilUs_ = 0;
    std::int64_t nowUs() const;

    Application& app_;
    PortSelector& ports_;
    NetTransport& transport_;
    bool remember_;
    std::vector<std::pair<std::string, std::unique_ptr<DeviceFinder>>> finders_;
    std::optional<NetworkDevice> inUse_;  // the device of the converter in use
};

}  // namespace lumivex
