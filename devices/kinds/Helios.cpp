// The Helios: a frame swap on the USB bus (whole frames taken when it has room), named by the
// name it keeps (or the first one plugged in), found by enumerating the bus.
#include "devices/DeviceRegistry.h"
#include "devices/DeviceText.h"
#include "output/NetStream.h"
#include "output/usb/HeliosStreamer.h"

namespace lumivex {

constexpr Device::Kind Device::Kind::Helios{"helios"};

namespace {
constexpr const char* kName = "helios";

class Plugged final : public DeviceFinder {
public:
    std::vector<Found> found(UsbBus* usb) const override {
        std::vector<Found> out;
        if (!usb) return out;
        for (const UsbDacFound& f : findHelioses(*usb)) {
            Device d{Device::Kind::Helios, f.problem.empty() ? f.id : std::string(), 0, {}, {}};
            out.push_back({d, f.problem.empty()
                                  ? d.displayName() + " (" + f.location + ")"
                                  : Device{Device::Kind::Helios, {}, 0, {}, {}}.displayName() +
                                        " at " + f.location + " cannot be used: " + f.problem});
        }
        return out;
    }
    void complete(Device& device, UsbBus* usb, bool) override {
        if (!usb || !device.host.empty()) return;
        // The first one found, remembered by its name or serial number.
        for (const UsbDacFound& f : findHelioses(*usb))
            if (f.problem.empty() && !f.id.empty()) {
                device.host = f.id;
                return;
            }
    }
};
}  // namespace

}  // namespace lumivex

LUMIVEX_DEVICE_KIND(Helios) {
    DeviceKind k;
    k.name = kName;
    k.order = 30;
    k.feed = DeviceFeed::FrameSwap;
    k.bus = DeviceBus::Usb;
    k.nameAlone = true;
    k.form = "helios[:NAME]";
    k.brief = kName;
    k.described = "a Helios";
    k.parse = [](const std::string& text, const std::string& shown, std::string& error) {
        Device d;
        // A name of up to 31 printable characters, blanks among them.
        if (!devicetext::parseName(text, d, 0x20)) {
            error = shown + " is not helios[:NAME] (a name of up to 31 printable characters)";
            return std::optional<Device>();
        }
        return std::optional<Device>(d);
    };
    k.text = [](const Device& d) { return devicetext::named(kName, d); };
    k.displayName = [](const Device& d, const std::string&) {
        return std::string("Helios") + (d.host.empty() ? std::string() : " " + d.host);
    };
    k.zoneKey = [](const Device& d, const std::string&) { return d.text(); };
    k.finder = [](NetTransport&) { return std::make_unique<Plugged>(); };
    k.make = [](const Device& d, const DeviceReach& reach, const std::string&) {
        // An unplugged converter is looked for again once a second.
        FramePlayer::Options options;
        options.longestRetryUs = 1000000;
        auto converter = std::make_unique<NetworkConverter>(
            std::make_unique<NetStreamOf<HeliosStreamer>>(*reach.usb), d.displayName(), reach.clock,
            reach.events, reach.threaded, options);
        converter->setZoneKey(d.text());
        return MadeDevice{std::move(converter), {}};
    };
    return k;
}
