#pragma once
// Choosing a network converter: from the command line, from the choice remembered at the last
// start, or in the port menu ("Network converter..."), where the Ether Dreams that announce
// themselves on the local network and the IDN units that answer a scan are offered by name and
// address and any address can be typed; the USB converters (Helios, LaserCube) plugged in are
// offered by name or serial number, and one present but not usable with the reason. The chosen
// converter replaces the port menu's choice until a port is chosen again; the parallel port stays
// closed behind it and the virtual converter takes over should it fail.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/NetworkDevices.h"
#include "app/PortSelector.h"
#include "output/net/EtherDreamStreamer.h"
#include "output/net/IdnScanner.h"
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
    // The choices the menu offers now: announced Ether Dreams, IDN units that answered, the USB
    // converters plugged in, then the remembered device.
    std::vector<std::string> offers();
    // Takes the Ether Dreams' announcements and the IDN units' answers while listening, and
    // follows a converter in use that has moved to a new address; called at every round of
    // event processing.
    void poll();
    // Whether the announcements are being listened to: only once the menu has been opened or
    // while a network converter is in use.
    bool listening() const { return listening_; }

    // Every point handed to the network converter in use (the laser display).
    std::function<void(const NetPoint&)> onPoint;
    // Whether converters play from threads of their own (a real run) or are stepped on the
    // clock (a simulation).
    bool threaded = true;
    // Where the scans for IDN units go once the menu has been opened, or while an IDN unit in
    // use is away (a real run: the local network's broadcast address); none, none are sent.
    std::vector<NetAddress> idnScanTargets;
    // The IDN units that answered the scans.
    const IdnScanner& idnScanner() const { return scanner_; }
    // The bus of the USB converters; none in a simulation.
    UsbBus* usb = nullptr;

private:
    // A port chosen in the menu: the remembered network converter is forgotten.
    void portChosen();
    void listen();
    void scan();
    // How long the scans go on after the menu was opened, and until when they do.
    static constexpr std::int64_t kScanAfterMenuUs = 10000000;
    std::int64_t scanUntilUs_ = 0;
    std::int64_t nowUs() const;

    Application& app_;
    PortSelector& ports_;
    NetTransport& transport_;
    bool remember_;
    EtherDreamListener listener_;
    IdnScanner scanner_;
    bool listening_ = false;
    std::optional<NetworkDevice> inUse_;  // the device of the converter in use
};

}  // namespace lumivex
