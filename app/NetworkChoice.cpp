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
    : app_(app),
      ports_(ports),
      transport_(transport),
      remember_(remember),
      listener_(transport),
      scanner_(transport) {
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

void NetworkChoice::scan() {
    // Scans go out only when the operator opens the menu, or to find an IDN unit in use that is
    // away: never merely because a program runs.
    if (!remember_ || idnScanTargets.empty() || scanner_.isOpen()) return;
    scanner_.open(idnScanTargets);
}

bool NetworkChoice::use(const NetworkDevice& given) {
    NetworkDevice device = given;
    if (device.kind == NetworkDevice::Kind::EtherDream) {
        listen();
        // The converter's MAC address, from its announcement, finds it again at a new address.
        for (const auto& f : listener_.found())
            if (f.host == device.host) device.mac = macText(f.broadcast.mac);
    } else if (device.kind == NetworkDevice::Kind::Idn) {
        // The same for an IDN unit's ID, from its answer to a scan.
        for (const auto& f : scanner_.found())
            if (f.host == device.host && f.port == device.port && !f.unitId.empty())
                device.unit = f.unitId;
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
    if (!remember_) return;
    if (listening_) listener_.poll(nowUs());
    if (scanner_.isOpen()) scanner_.poll(nowUs());
    // A converter in use that is away, announcing itself (or answering a scan) at another
    // address: the next attempt to reconnect goes there, and the new address is remembered.
    NetworkConverter* c = app_.converters.network();
    const bool seeking = c && c->failed() && inUse_ && !inUse_->unit.empty();
    if (scanner_.isOpen() && !seeking && nowUs() > scanUntilUs_) scanner_.close();
    if (!c || !c->failed() || !inUse_) return;
    std::string moved;
    std::uint16_t movedPort = 0;
    if (!inUse_->mac.empty()) {
        for (const auto& f : listener_.found())
            if (macText(f.broadcast.mac) == inUse_->mac && f.host != inUse_->host) moved = f.host;
    } else if (!inUse_->unit.empty()) {
        scan();
        if (const IdnScanner::Found* f = scanner_.unit(inUse_->unit);
            f && (f->host != inUse_->host || f->port != inUse_->port)) {
            moved = f->host;
            movedPort = f->port;
        }
    }
    if (moved.empty()) return;
    inUse_->host = moved;
    if (movedPort != 0) inUse_->port = movedPort;
    c->player().retarget(moved, movedPort);
    if (remember_)
        app_.guarded(
            [&] { rememberDevice(app_.services.files, app_.settings.startDirectory(), *inUse_); });
}

std::vector<std::string> NetworkChoice::offers() {
    std::vector<std::string> out;
    for (const auto& f : listener_.found()) {
        NetworkDevice d{NetworkDevice::Kind::EtherDream, f.host, etherdream::kTcpPort, {}, {}};
        const std::string mac = macText(f.broadcast.mac);
        out.push_back(d.text() + kOfferSeparator + "Ether Dream " + mac + ", up to " +
                      std::to_string(f.broadcast.maxPointRate) + " points/s");
    }
    for (const auto& f : scanner_.found()) {
        NetworkDevice d{NetworkDevice::Kind::Idn, f.host, f.port, {}, f.unitId};
        out.push_back(d.text() + kOfferSeparator + "IDN " + f.name +
                      (f.unitId.empty() ? std::string() : " (unit " + f.unitId + ")"));
    }
    if (usb) {
        const auto offer = [&out](NetworkDevice::Kind kind, const std::vector<UsbDacFound>& found) {
            for (const UsbDacFound& f : found) {
                NetworkDevice d{kind, f.problem.empty() ? f.id : std::string(), 0, {}, {}};
                out.push_back(d.text() + kOfferSeparator +
                              (f.problem.empty()
                                   ? d.displayName() + " (" + f.location + ")"
                                   : NetworkDevice{kind, {}, 0, {}, {}}.displayName() + " at " +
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
    // The converters announce themselves every second, and IDN units answer the scan sent at
    // once: a first opening listens that long (events keep running) so that the list is not
    // empty for want of time, unless a show plays.
    // The scans go on for a while after the menu was opened (poll() stops them, and scans again
    // while an IDN unit in use is away).
    scanUntilUs_ = nowUs() + kScanAfterMenuUs;
    const bool newListener = remember_ && !listening_;
    const bool newScan = !scanner_.isOpen();
    listen();
    scan();
    if ((newListener && listening_) || (newScan && scanner_.isOpen())) {
        // The units answer a scan at once; the announcements come once a second.
        const std::int64_t until =
            app_.services.clock.nowMs() + (newListener && listening_ ? 1100 : 300);
        while (app_.state.running != 1 && app_.services.clock.nowMs() < until) {
            app_.services.events.processMessages();
            listener_.poll(nowUs());
            scanner_.poll(nowUs());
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
