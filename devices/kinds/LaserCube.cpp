// The LaserCube (LaserDock): a FIFO on the USB bus kept filled, named by its serial number (or
// the first one plugged in), found by enumerating the bus.
#include "devices/DeviceRegistry.h"
#include "devices/DeviceText.h"
#include "output/NetStream.h"
#include "output/usb/LaserCubeStreamer.h"

namespace lumivex {

constexpr Device::Kind Device::Kind::LaserCube{"lasercube"};

namespace {
constexpr const char* kName = "lasercube";

class Plugged final : public DeviceFinder {
public:
    std::vector<Found> found(UsbBus* usb) const override {
        std::vector<Found> out;
        if (!usb) return out;
        for (const UsbDacFound& f : findLaserCubes(*usb)) {
            Device d{Device::Kind::LaserCube, f.problem.empty() ? f.id : std::string(), 0, {}, {}};
            out.push_back({d, f.problem.empty()
                                  ? d.displayName() + " (" + f.location + ")"
                                  : Device{Device::Kind::LaserCube, {}, 0, {}, {}}.displayName() +
                                        " at " + f.location + " cannot be used: " + f.problem});
        }
        return out;
    }
    void complete(Device& device, UsbBus* usb, bool) override {
        if (!usb || !device.host.empty()) return;
        // The first one found, remembered by its name or serial number.
        for (const UsbDacFound& f : findLaserCubes(*usb))
            if (f.problem.empty() && !f.id.empty()) {
                device.host = f.id;
                return;
            }
    }
};
}  // namespace

}  // namespace lumivex

LUMIVEX_DEVICE_KIND(LaserCube) {
    DeviceKind k;
    k.name = kName;
    k.order = 40;
    k.feed = DeviceFeed::Fifo;
    k.bus = DeviceBus::Usb;
    k.nameAlone = true;
    k.form = "lasercube[:SERIAL]";
    k.brief = kName;
    k.described = "a LaserCube";
    k.parse = [](const std::string& text, const std::string& shown, std::string& error) {
        Device d;
        // A name of up to 31 printable characters, blanks among them.
        if (!devicetext::parseName(text, d, 0x20)) {
            error = shown + " is not lasercube[:SERIAL] (a name of up to 31 printable characters)";
            return std::optional<Device>();
        }
        return std::optional<Device>(d);
    };
    k.text = [](const Device& d) { return devicetext::named(kName, d); };
    k.displayName = [](const Device& d, const std::string&) {
        return std::string("LaserCube") + (d.host.empty() ? std::string() : " " + d.host);
    };
    k.zoneKey = [](const Device& d, const std::string&) { return d.text(); };
    k.finder = [](NetTransport&) { return std::make_unique<Plugged>(); };
    k.make = [](const Device& d, const DeviceReach& reach, const std::string&) {
        // An unplugged converter is looked for again once a second.
        FramePlayer::Options options;
        options.longestRetryUs = 1000000;
        auto converter = std::make_unique<NetworkConverter>(
            std::make_unique<NetStreamOf<LaserCubeStreamer>>(*reach.usb), d.displayName(),
            reach.clock, reach.events, reach.threaded, options);
        converter->setZoneKey(d.text());
        return MadeDevice{std::move(converter), {}};
    };
    return k;
}
