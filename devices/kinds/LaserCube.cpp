// The LaserCube (LaserDock): a FIFO on the USB bus kept filled, named by its serial number (or
// the first one plugged in), found by enumerating the bus.
#include "devices/CommonKinds.h"
#include "output/usb/LaserCubeStreamer.h"

namespace lumivex {
constexpr Device::Kind Device::Kind::LaserCube{"lasercube"};
}  // namespace lumivex

LUMIVEX_DEVICE_KIND(LaserCube) {
    DeviceKind k = commonkinds::usbKind(
        "lasercube", "LaserCube", "SERIAL", findLaserCubes,
        [](UsbBus& bus) { return std::make_unique<NetStreamOf<LaserCubeStreamer>>(bus); });
    k.order = 40;
    k.feed = DeviceFeed::Fifo;
    k.described = "a LaserCube";
    return k;
}
