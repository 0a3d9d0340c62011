#include "devices/DeviceRegistry.h"

#include <algorithm>

// The kinds of devices/kinds/, one line a file: LUMIVEX_DEVICE_KIND_FILE(EtherDream).
#define LUMIVEX_DEVICE_KIND_FILE(Name) \
    namespace lumivex::devicekinds {   \
    DeviceKind Name();                 \
    }
#include "DeviceKinds.inc"
#undef LUMIVEX_DEVICE_KIND_FILE

namespace lumivex {

namespace {
DeviceRegistry everyKind() {
    DeviceRegistry r;
#define LUMIVEX_DEVICE_KIND_FILE(Name) r.add(devicekinds::Name());
#include "DeviceKinds.inc"
#undef LUMIVEX_DEVICE_KIND_FILE
    return r;
}

// The text begins with the kind's name and a colon, or is the name alone where that names one.
bool claims(const DeviceKind& k, const std::string& text) {
    if (text.rfind(k.name, 0) != 0) return false;
    if (text.size() == k.name.size()) return k.nameAlone;
    return text[k.name.size()] == ':';
}
}  // namespace

const DeviceRegistry& deviceRegistry() {
    static const DeviceRegistry registry = everyKind();
    return registry;
}

void DeviceRegistry::add(DeviceKind kind) {
    const auto at =
        std::upper_bound(kinds_.begin(), kinds_.end(), kind.order,
                         [](int order, const DeviceKind& k) { return order < k.order; });
    kinds_.insert(at, std::move(kind));
}

const DeviceKind* DeviceRegistry::find(std::string_view name) const {
    for (const DeviceKind& k : kinds_)
        if (k.name == name) return &k;
    return nullptr;
}

const DeviceKind* DeviceRegistry::claiming(const std::string& text) const {
    for (const DeviceKind& k : kinds_)
        if (claims(k, text)) return &k;
    return nullptr;
}

const DeviceKind* DeviceRegistry::withIdentity(const std::string& key) const {
    for (const DeviceKind& k : kinds_)
        if (!k.identity.key.empty() && k.identity.key == key) return &k;
    return nullptr;
}

std::optional<Device> DeviceRegistry::parse(const std::string& text, std::string& error,
                                            bool outputs, const std::string& shown) const {
    const DeviceKind* k = claiming(text);
    if (!k || (k->outputOnly && !outputs)) {
        error =
            "'" + text + "' names no network or USB converter (" + alternatives(forms(false)) + ")";
        return std::nullopt;
    }
    auto d = k->parse(text, shown.empty() ? "'" + text + "'" : shown, error);
    if (d) d->kind = Device::Kind(k->name);
    return d;
}

MadeDevice DeviceRegistry::make(const Device& device, const DeviceReach& reach,
                                const std::string& label) const {
    const DeviceKind* k = find(device.kind.name());
    if (!k || (k->bus == DeviceBus::Usb && !reach.usb)) return {};
    return k->make(device, reach, label);
}

std::vector<std::string> DeviceRegistry::forms(bool outputOnly) const {
    std::vector<std::string> out;
    for (const DeviceKind& k : kinds_)
        if (k.outputOnly == outputOnly) out.push_back(k.form);
    return out;
}

std::vector<std::pair<std::string, std::unique_ptr<DeviceFinder>>> DeviceRegistry::finders(
    NetTransport& net) const {
    std::vector<std::pair<std::string, std::unique_ptr<DeviceFinder>>> out;
    for (const DeviceKind& k : kinds_)
        if (k.finder) out.emplace_back(k.name, k.finder(net));
    return out;
}

std::string alternatives(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
        out += items[i];
    }
    return out;
}

std::string Device::text() const {
    const DeviceKind* k = deviceRegistry().find(kind.name());
    return k ? k->text(*this) : host;
}

std::string Device::displayName() const {
    const DeviceKind* k = deviceRegistry().find(kind.name());
    return k ? k->displayName(*this, {}) : host;
}

bool Device::usb() const {
    const DeviceKind* k = deviceRegistry().find(kind.name());
    return k && k->bus == DeviceBus::Usb;
}

}  // namespace lumivex
