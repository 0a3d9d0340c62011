#include "app/NetworkChoice.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/Errors.h"

namespace lumivex {

namespace {
// An offer reads "DEVICE - what it is"; the device name is what comes first.
constexpr const char* kOfferSeparator = " - ";

std::string offerName(const std::string& offer) {
    return offer.substr(0, offer.find(kOfferSeparator));
}
}  // namespace

// "An Ether Dream (etherdream:HOST[:PORT]) or ...:", of the kinds the menu can reach now.
std::string NetworkChoice::question(bool usb) {
    std::vector<std::string> kinds;
    for (const DeviceKind& k : deviceRegistry().kinds())
        if (!k.outputOnly && (k.bus != DeviceBus::Usb || usb))
            kinds.push_back(k.described + " (" + k.form + ")");
    std::string text = alternatives(kinds) + ":";
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

NetworkChoice::NetworkChoice(Application& app, PortSelector& ports, NetTransport& transport,
                             bool remember)
    : app_(app),
      ports_(ports),
      transport_(transport),
      remember_(remember),
      finders_(deviceRegistry().finders(transport)) {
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

bool NetworkChoice::listening() const {
    return std::any_of(finders_.begin(), finders_.end(),
                       [](const auto& f) { return f.second->looking(); });
}

const DeviceFinder* NetworkChoice::finder(std::string_view kind) const {
    for (const auto& [name, f] : finders_)
        if (name == kind) return f.get();
    return nullptr;
}

DeviceFinder* NetworkChoice::finder(std::string_view kind) {
    return const_cast<DeviceFinder*>(std::as_const(*this).finder(kind));
}

int NetworkChoice::look() {
    // Only a real run looks: never merely because a program runs, and another program may hold
    // an announcement port (the menu then offers what was remembered).
    if (!remember_) return 0;
    int ms = 0;
    for (const auto& f : finders_) ms = std::max(ms, f.second->look(scanTargets));
    return ms;
}

bool NetworkChoice::use(const NetworkDevice& given) {
    NetworkDevice device = given;
    DeviceFinder* found = finder(device.kind.name());
    if (found && !device.usb()) found->complete(device, usb, remember_);
    if (device.usb() && !usb) {
        app_.reportError(device.displayName() + " is a USB converter: it is not simulated.");
        return false;
    }
    if (found && device.usb()) found->complete(device, usb, remember_);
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
    for (const auto& f : finders_) f.second->poll(nowUs());
    // A converter in use that is away, announcing itself (or answering a scan) at another
    // address: the next attempt to reconnect goes there, and the new address is remembered.
    NetworkConverter* c = app_.converters.network();
    DeviceFinder* follower = c && inUse_ ? finder(inUse_->kind.name()) : nullptr;
    const bool seeking = c && c->failed() && follower && follower->follows(*inUse_);
    if (nowUs() > scanUntilUs_)
        for (const auto& f : finders_)
            if (!(seeking && f.second.get() == follower)) f.second->rest();
    if (!seeking) return;
    follower->seek(scanTargets);
    const std::optional<NetAddress> moved = follower->movedTo(*inUse_);
    if (!moved) return;
    inUse_->host = moved->host;
    if (moved->port != 0) inUse_->port = moved->port;
    c->player().retarget(moved->host, moved->port);
    app_.guarded(
        [&] { rememberDevice(app_.services.files, app_.settings.startDirectory(), *inUse_); });
}

std::vector<std::string> NetworkChoice::offers() {
    std::vector<std::string> out;
    for (const auto& f : finders_)
        for (const DeviceFinder::Found& found : f.second->found(usb))
            out.push_back(found.device.text() + kOfferSeparator + found.what);
    if (auto r = remembered()) out.push_back(r->text() + kOfferSeparator + "used last");
    return out;
}

void NetworkChoice::menuClick() {
    // The units announce themselves every second, and answer the scan sent at once: a first
    // opening listens that long (events keep running) so that the list is not empty for want of
    // time, unless a show plays.
    // The scans go on for a while after the menu was opened (poll() stops them, and scans again
    // while a unit in use that a scan finds is away).
    scanUntilUs_ = nowUs() + kScanAfterMenuUs;
    if (const int ms = look(); ms > 0) {
        const std::int64_t until = app_.services.clock.nowMs() + ms;
        while (app_.state.running != 1 && app_.services.clock.nowMs() < until) {
            app_.services.events.processMessages();
            for (const auto& f : finders_) f.second->poll(nowUs());
            app_.services.clock.sleepMs(10);
        }
    }
    const NetworkConverter* inUse = app_.converters.network();
    std::string current;
    if (inUse && !inUse->failed())
        if (auto r = remembered()) current = r->text();
    const auto answer =
        app_.dialogs.chooseText("Network converter", question(usb != nullptr), offers(), current);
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
