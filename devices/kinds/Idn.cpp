// IDN: frames sent as timed packets over UDP, units found by a scan sent once a second while the
// operator looks (or while a unit in use is away), followed to a new address by their unit ID.
#include <cctype>

#include "devices/CommonKinds.h"
#include "output/net/IdnScanner.h"
#include "output/net/IdnStreamer.h"

namespace lumivex {

constexpr Device::Kind Device::Kind::Idn{"idn"};

namespace {
// The category's two hexadecimal digits, a dash, 1 to 16 pairs of them.
bool isUnitId(const std::string& unit) {
    bool ok =
        unit.size() >= 5 && unit.size() <= 3 + 2 * 16 && unit.size() % 2 == 1 && unit[2] == '-';
    for (std::size_t i = 0; ok && i < unit.size(); ++i)
        ok = i == 2 || std::isxdigit(static_cast<unsigned char>(unit[i]));
    return ok;
}

// The scans, from a look on until the operator's time to look is over.
class Scans final : public DeviceFinder {
public:
    explicit Scans(NetTransport& net) : scanner_(net) {}
    int look(const std::vector<NetAddress>& targets) override {
        if (targets.empty() || scanner_.isOpen()) return 0;
        std::vector<NetAddress> to = targets;
        for (NetAddress& a : to)
            if (a.port == 0) a.port = idn::kPort;
        scanner_.open(to);
        // The units answer a scan at once.
        return scanner_.isOpen() ? 300 : 0;
    }
    void poll(std::int64_t nowUs) override {
        if (scanner_.isOpen()) scanner_.poll(nowUs);
    }
    void rest() override {
        if (scanner_.isOpen()) scanner_.close();
    }
    bool looking() const override { return scanner_.isOpen(); }
    std::vector<Found> found(UsbBus*) const override {
        std::vector<Found> out;
        for (const auto& f : scanner_.found()) {
            Device d{Device::Kind::Idn, f.host, f.port, {}, f.unitId};
            out.push_back({d, "IDN " + f.name +
                                  (f.unitId.empty() ? std::string() : " (unit " + f.unitId + ")")});
        }
        return out;
    }
    void complete(Device& device, UsbBus*, bool) override {
        // The unit's ID, from its answer to a scan, finds it again at a new address.
        for (const auto& f : scanner_.found())
            if (f.host == device.host && f.port == device.port && !f.unitId.empty())
                device.unit = f.unitId;
    }
    void seek(const std::vector<NetAddress>& targets) override { look(targets); }
    bool follows(const Device& device) const override { return !device.unit.empty(); }
    std::optional<NetAddress> movedTo(const Device& device) const override {
        if (const IdnScanner::Found* f = scanner_.unit(device.unit);
            f && (f->host != device.host || f->port != device.port))
            return NetAddress{f->host, f->port};
        return std::nullopt;
    }

private:
    IdnScanner scanner_;
};
}  // namespace

}  // namespace lumivex

LUMIVEX_DEVICE_KIND(Idn) {
    DeviceKind k =
        commonkinds::networkKind("idn", idn::kPort, "IDN", [](NetTransport& net, int pollWaitMs) {
            IdnStreamer::Options options;
            options.pollWaitMs = pollWaitMs;
            return std::make_unique<NetStreamOf<IdnStreamer>>(net, options);
        });
    k.order = 20;
    k.feed = DeviceFeed::TimedPackets;
    k.described = "an IDN projector";
    k.identity = {"unit", "IDN unit", "an",
                  "ID",   isUnitId,   "is not an IDN unit ID (01-0a1b2c3d4e5f)"};
    k.finder = [](NetTransport& net) { return std::make_unique<Scans>(net); };
    return k;
}
