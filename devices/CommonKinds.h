#pragma once
// The shapes most kinds share, for their entries in devices/kinds/: a converter on the network
// named "KIND:HOST[:PORT]", and one on the USB bus named "KIND[:ID]" (the first one plugged in
// without an ID). A kind's file takes one and adds what is its own (order, feed, the words of the
// menu, a finder, an identity).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceRegistry.h"
#include "output/NetStream.h"
#include "output/usb/HeliosStreamer.h"

namespace lumivex::commonkinds {

// product: how the operator names it before its address ("Ether Dream"). stream: its driver;
// pollWaitMs: how long the streamer may wait on its socket in one round (0 on a virtual clock).
DeviceKind networkKind(
    const std::string& name, std::uint16_t defaultPort, const std::string& product,
    std::function<std::unique_ptr<NetStream>(NetTransport& net, int pollWaitMs)> stream);

// product: as above ("Helios"); id: what the ID is ("NAME", "SERIAL"); find: the units plugged
// in; stream: its driver. An unplugged converter is looked for again once a second.
DeviceKind usbKind(const std::string& name, const std::string& product, const std::string& id,
                   std::function<std::vector<UsbDacFound>(UsbBus& bus)> find,
                   std::function<std::unique_ptr<NetStream>(UsbBus& bus)> stream);

}  // namespace lumivex::commonkinds
