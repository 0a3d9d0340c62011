// The Helios: a frame swap on the USB bus (whole frames taken when it has room), named by the
// name it keeps (or the first one plugged in), found by enumerating the bus.
#include "devices/CommonKinds.h"
#include "output/usb/HeliosStreamer.h"

namespace lumivex {
constexpr Device::Kind Device::Kind::Helios{"helios"};
}  // namespace lumivex

LUMIVEX_DEVICE_KIND(Helios) {
    DeviceKind k = commonkinds::usbKind("helios", "Helios", "NAME", findHelioses, [](UsbBus& bus) {
        return std::make_unique<NetStreamOf<HeliosStreamer>>(bus);
    });
    k.order = 30;
    k.feed = DeviceFeed::FrameSwap;
    k.described = "a Helios";
    return k;
}
