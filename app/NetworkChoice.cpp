#include "app/NetworkChoice.h"

#include "output/usb/HeliosStreamer.h"
#include "output/usb/LaserCubeStreamer.h"
#include "platform/Errors.h"

namespace lumivex {

namespace {
// An offer reads "etherdream:HOST:PORT - what it is"; the device name is what comes first.
constexpr const char* kOfferSeparator = " - ";

std::string offerName(const std::string& offer) {
    return offer.substr(0, offer.find(kOfferSeparator));
}
}  // namespace

NetworkChoice::NetworkChoice(Application& app, PortSelector& ports, NetTransport& transport,
                             bool remember)
    : app_(app), ports_(ports), transport_(transport), remember_(remember), listener_(transport) {
    app_.form.NetworkConverter1.onClick = [this] { menuClick(); };
    auto portMenu = std::move(app_.converters.onPortBaseChanged);
    app_.converters.onPortBaseChanged = [this, portMenu](int32_t base) {
        portChosen();
        if (portMenu) portMenu(base);
    };
}

std::optional<NetworkDevice> NetworkChoice::remembered() {
    return readRememberedDevice(app_.services.files, app_.settings.startDirectory());
}

std::int64_t NetworkChoice::nowUs() const { return app_.services.clock.nowMs() * 1000; }

void NetworkChoice::listen() {
    // Only a real run listens; another program may hold the announcement port, and the menu
    // then offers what was remembered.
    if (!remember_ || listening_) return;
    listening_ = listener_.open();
}

bool NetworkChoice::use(const NetworkDevice& given) {
    NetworkDevice device = given;
    if (device.kind == NetworkDevice::Kind::EtherDream) {
        listen();
        // The converter's MAC address, from its announcement, finds it again at a new address.
        for (const auto& f : listener_.found())
            if (f.host == device.host) device.mac = macText(f.broadcast.mac);
    }
    if (device.usb() && !usb) {
        app_.reportError(device.displayName() + " is a USB converter: it is not simulated.");
        return false;
    }
    if (device.usb() && device.host.empty()) {
        // The first one found, remembered by its name or serial number.
        const auto found =
            device.kind == NetworkDevice::Kind::Helios ? findHelioses(*usb) : findLaserCubes(*usb);
        for (const UsbDacFound& f : found)
            if (f.problem.empty() && !f.id.empty()) {
                device.host = f.id;
                break;
            }
    }
    auto converter = makeNetworkConverter(device, transport_, app_.services.clock,
                                          app_.services.events, threaded, usb);
    converter->onPoint = [this](const NetPoint& p) {
        if (onPoint) onPoint(p);
    };
    if (!converter->open(device.host, device.port)) {
        app_.reportError(converter->error() + "\r\nThe port's converter is used.");
        return false;
    }
    ports_.useVirtualConverter();
    app_.converters.useNetwork(std::move(converter));
    inUse_ = device;
    if (remember_)
        app_.guarded(
            [&] { rememberDevice(app_.services.files, app_.settings.startDirectory(), device); });
    return true;
}

void NetworkChoice::portChosen() {
    inUse_.reset();
    if (remember_ && remembered())
        app_.guarded([&] {
            rememberDevice(app_.services.files, app_.settings.startDirectory(), std::nullopt);
        });
}

void NetworkChoice::poll() {
    if (!listening_) return;
    listener_.poll(nowUs());
    // A converter in use that is away, announcing itself at another address: the next attempt
    // to reconnect goes there, and the new address is remembered.
    NetworkConverter* c = app_.converters.network();
    if (!c || !c->failed() || !inUse_ || inUse_->mac.empty()) return;
    for (const auto& f : listener_.found()) {
        if (macText(f.broadcast.mac) != inUse_->mac || f.host == inUse_->host) continue;
        inUse_->host = f.host;
        c->player().retarget(f.host);
        if (remember_)
            app_.guarded([&] {
                rememberDevice(app_.services.files, app_.settings.startDirectory(), *inUse_);
            });
        break;
    }
}

std::vector<std::string> NetworkChoice::offers() {
    std::vector<std::string> out;
    for (const auto& f : listener_.found()) {
        NetworkDevice d{NetworkDevice::Kind::EtherDream, f.host, etherdream::kTcpPort, {}};
        const std::string mac = macText(f.broadcast.mac);
        out.push_back(d.text() + kOfferSeparator + "Ether Dream " + mac + ", up to " +
                      std::to_string(f.broadcast.maxPointRate) + " points/s");
    }
    if (usb) {
        const auto offer = [&out](NetworkDevice::Kind kind, const std::vector<UsbDacFound>& found) {
            for (const UsbDacFound& f : found) {
                NetworkDevice d{kind, f.problem.empty() ? f.id : std::string(), 0, {}};
                out.push_back(d.text() + kOfferSeparator +
                              (f.problem.empty()
                                   ? d.displayName() + " (" + f.location + ")"
                                   : NetworkDevice{kind, {}, 0, {}}.displayName() + " at " +
                                         f.location + " cannot be used: " + f.problem));
            }
        };
        offer(NetworkDevice::Kind::Helios, findHelioses(*usb));
        offer(NetworkDevice::Kind::LaserCube, findLaserCubes(*usb));
    }
    if (auto r = remembered()) out.push_back(r->text() + kOfferSeparator + "used last");
    return out;
}

void NetworkChoice::menuClick() {
    // The converters announce themselves every second: a first opening listens that long
    // (events keep running) so that the list is not empty for want of time, unless a show plays.
    if (remember_ && !listening_) {
        listen();
        const std::int64_t until = app_.services.clock.nowMs() + 1100;
        while (listening_ && app_.state.running != 1 && app_.services.clock.nowMs() < until) {
            app_.services.events.processMessages();
            listener_.poll(nowUs());
            app_.services.clock.sleepMs(10);
        }
    }
    const NetworkConverter* inUse = app_.converters.network();
    std::string current;
    if (inUse && !inUse->failed())
        if (auto r = remembered()) current = r->text();
    const auto answer = app_.dialogs.chooseText(
        "Network converter",
        usb ? "An Ether Dream (etherdream:HOST[:PORT]), an IDN projector (idn:HOST[:PORT]), a "
              "Helios (helios[:NAME]) or a LaserCube (lasercube[:SERIAL]):"
            : "An Ether Dream (etherdream:HOST[:PORT]) or an IDN projector (idn:HOST[:PORT]):",
        offers(), current);
    if (!answer) return;
    std::string error;
    const auto device = parseNetworkDevice(offerName(*answer), error);
    if (!device) {
        app_.reportError(error);
        return;
    }
    use(*device);
}

}  // namespace lumivex
