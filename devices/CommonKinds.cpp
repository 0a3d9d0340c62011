#include "devices/CommonKinds.h"

#include "devices/DeviceText.h"

namespace lumivex::commonkinds {

namespace {
// The units a USB kind finds on the bus, offered by their IDs; one that cannot be used, with why.
class Plugged final : public DeviceFinder {
public:
    Plugged(std::string kind, std::function<std::vector<UsbDacFound>(UsbBus&)> find)
        : kind_(std::move(kind)), find_(std::move(find)) {}
    std::vector<Found> found(UsbBus* usb) const override {
        std::vector<Found> out;
        if (!usb) return out;
        for (const UsbDacFound& f : find_(*usb)) {
            Device d = device(f.problem.empty() ? f.id : std::string());
            out.push_back({d, f.problem.empty() ? d.displayName() + " (" + f.location + ")"
                                                : device({}).displayName() + " at " + f.location +
                                                      " cannot be used: " + f.problem});
        }
        return out;
    }
    void complete(Device& d, UsbBus* usb, bool) override {
        if (!usb || !d.host.empty()) return;
        // The first one found, remembered by its ID.
        for (const UsbDacFound& f : find_(*usb))
            if (f.problem.empty() && !f.id.empty()) {
                d.host = f.id;
                return;
            }
    }

private:
    Device device(const std::string& id) const {
        return Device{Device::Kind(deviceRegistry().find(kind_)->name), id, 0, {}, {}};
    }
    std::string kind_;
    std::function<std::vector<UsbDacFound>(UsbBus&)> find_;
};
}  // namespace

DeviceKind networkKind(
    const std::string& name, std::uint16_t defaultPort, const std::string& product,
    std::function<std::unique_ptr<NetStream>(NetTransport& net, int pollWaitMs)> stream) {
    DeviceKind k;
    k.name = name;
    k.bus = DeviceBus::Network;
    k.form = name + ":HOST[:PORT]";
    k.brief = name + ":HOST";
    const std::string prefix = name + ":";
    k.parse = [prefix, defaultPort](const std::string& text, const std::string& shown,
                                    std::string& error) {
        Device d;
        d.port = defaultPort;
        if (!devicetext::parseHostPort(text.substr(prefix.size()), shown, d, error))
            return std::optional<Device>();
        return std::optional<Device>(d);
    };
    k.text = [prefix](const Device& d) { return prefix + devicetext::hostPort(d); };
    k.displayName = [product](const Device& d, const std::string&) {
        return product + " " + devicetext::hostPort(d);
    };
    k.zoneKey = [](const Device& d, const std::string&) { return d.text(); };
    k.make = [stream](const Device& d, const DeviceReach& reach, const std::string&) {
        // Stepped on a virtual clock, a wait on the socket would cost real time for nothing.
        auto converter = std::make_unique<NetworkConverter>(
            stream(reach.net, reach.threaded ? 1 : 0), d.displayName(), reach.clock, reach.events,
            reach.threaded);
        converter->setZoneKey(d.text());
        return MadeDevice{std::move(converter), {}};
    };
    return k;
}

DeviceKind usbKind(const std::string& name, const std::string& product, const std::string& id,
                   std::function<std::vector<UsbDacFound>(UsbBus& bus)> find,
                   std::function<std::unique_ptr<NetStream>(UsbBus& bus)> stream) {
    DeviceKind k;
    k.name = name;
    k.bus = DeviceBus::Usb;
    k.nameAlone = true;
    k.form = name + "[:" + id + "]";
    k.brief = name;
    k.parse = [form = k.form](const std::string& text, const std::string& shown,
                              std::string& error) {
        Device d;
        // A name of up to 31 printable characters, blanks among them.
        if (!devicetext::parseName(text, d, 0x20)) {
            error = shown + " is not " + form + " (a name of up to 31 printable characters)";
            return std::optional<Device>();
        }
        return std::optional<Device>(d);
    };
    k.text = [name](const Device& d) { return devicetext::named(name, d); };
    k.displayName = [product](const Device& d, const std::string&) {
        return product + (d.host.empty() ? std::string() : " " + d.host);
    };
    k.zoneKey = [](const Device& d, const std::string&) { return d.text(); };
    k.finder = [name, find](NetTransport&) { return std::make_unique<Plugged>(name, find); };
    k.make = [stream](const Device& d, const DeviceReach& reach, const std::string&) {
        FramePlayer::Options options;
        options.longestRetryUs = 1000000;
        auto converter =
            std::make_unique<NetworkConverter>(stream(*reach.usb), d.displayName(), reach.clock,
                                               reach.events, reach.threaded, options);
        converter->setZoneKey(d.text());
        return MadeDevice{std::move(converter), {}};
    };
    return k;
}

}  // namespace lumivex::commonkinds
