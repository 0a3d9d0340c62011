#include "app/NetworkChoice.h"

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
    // Another program may hold the announcement port; the menu then offers what was remembered.
    if (remember_) listening_ = listener_.open();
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

bool NetworkChoice::use(const NetworkDevice& device) {
    auto converter = makeNetworkConverter(device, transport_, app_.services.clock,
                                          app_.services.events, threaded);
    converter->onPoint = [this](const NetPoint& p) {
        if (onPoint) onPoint(p);
    };
    if (!converter->open(device.host, device.port)) {
        app_.reportError(converter->error() + "\r\nThe port's converter is used.");
        return false;
    }
    ports_.useVirtualConverter();
    app_.converters.useNetwork(std::move(converter));
    if (remember_)
        app_.guarded(
            [&] { rememberDevice(app_.services.files, app_.settings.startDirectory(), device); });
    return true;
}

void NetworkChoice::portChosen() {
    if (remember_ && remembered())
        app_.guarded([&] {
            rememberDevice(app_.services.files, app_.settings.startDirectory(), std::nullopt);
        });
}

void NetworkChoice::poll() {
    if (listening_) listener_.poll(0);
}

std::vector<std::string> NetworkChoice::offers() {
    std::vector<std::string> out;
    for (const auto& f : listener_.found()) {
        NetworkDevice d{NetworkDevice::Kind::EtherDream, f.host, etherdream::kTcpPort};
        std::string mac;
        for (std::uint8_t b : f.broadcast.mac) {
            static const char* hex = "0123456789abcdef";
            if (!mac.empty()) mac += ':';
            mac += hex[b >> 4];
            mac += hex[b & 15];
        }
        out.push_back(d.text() + kOfferSeparator + "Ether Dream " + mac + ", up to " +
                      std::to_string(f.broadcast.maxPointRate) + " points/s");
    }
    if (auto r = remembered()) out.push_back(r->text() + kOfferSeparator + "used last");
    return out;
}

void NetworkChoice::menuClick() {
    const NetworkConverter* inUse = app_.converters.network();
    std::string current;
    if (inUse && !inUse->failed())
        if (auto r = remembered()) current = r->text();
    const auto answer = app_.dialogs.chooseText(
        "Network converter",
        "An Ether Dream (etherdream:HOST[:PORT]) or an IDN projector (idn:HOST[:PORT]):", offers(),
        current);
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
