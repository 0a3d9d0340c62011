// The Ether Dream: a FIFO on the network kept filled over TCP, found by the announcements it
// broadcasts every second, followed to a new address by its MAC address.
#include <cctype>

#include "devices/CommonKinds.h"
#include "output/net/EtherDreamStreamer.h"

namespace lumivex {

constexpr Device::Kind Device::Kind::EtherDream{"etherdream"};

namespace {
std::string macText(const std::array<std::uint8_t, 6>& mac) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : mac) {
        if (!out.empty()) out += ':';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Six pairs of hexadecimal digits with colons between.
bool isMac(const std::string& mac) {
    bool ok = mac.size() == 17;
    for (std::size_t i = 0; ok && i < mac.size(); ++i)
        ok = i % 3 == 2 ? mac[i] == ':' : std::isxdigit(static_cast<unsigned char>(mac[i]));
    return ok;
}

// The announcements, listened to from the first look on.
class Announcements final : public DeviceFinder {
public:
    explicit Announcements(NetTransport& net) : listener_(net) {}
    int look(const std::vector<NetAddress>&) override {
        if (open_) return 0;
        open_ = listener_.open();
        // They come once a second.
        return open_ ? 1100 : 0;
    }
    void poll(std::int64_t nowUs) override {
        if (open_) listener_.poll(nowUs);
    }
    bool looking() const override { return open_; }
    std::vector<Found> found(UsbBus*) const override {
        std::vector<Found> out;
        for (const auto& f : listener_.found()) {
            Device d{Device::Kind::EtherDream, f.host, etherdream::kTcpPort, {}, {}};
            out.push_back({d, "Ether Dream " + macText(f.broadcast.mac) + ", up to " +
                                  std::to_string(f.broadcast.maxPointRate) + " points/s"});
        }
        return out;
    }
    void complete(Device& device, UsbBus*, bool mayLook) override {
        if (mayLook) look({});
        // The converter's MAC address, from its announcement, finds it again at a new address.
        for (const auto& f : listener_.found())
            if (f.host == device.host) device.mac = macText(f.broadcast.mac);
    }
    bool follows(const Device& device) const override { return !device.mac.empty(); }
    std::optional<NetAddress> movedTo(const Device& device) const override {
        std::optional<NetAddress> to;
        for (const auto& f : listener_.found())
            if (macText(f.broadcast.mac) == device.mac && f.host != device.host)
                to = NetAddress{f.host, 0};
        return to;
    }

private:
    EtherDreamListener listener_;
    bool open_ = false;
};
}  // namespace

}  // namespace lumivex

LUMIVEX_DEVICE_KIND(EtherDream) {
    DeviceKind k = commonkinds::networkKind(
        "etherdream", etherdream::kTcpPort, "Ether Dream", [](NetTransport& net, int pollWaitMs) {
            EtherDreamStreamer::Options options;
            options.pollWaitMs = pollWaitMs;
            return std::make_unique<NetStreamOf<EtherDreamStreamer>>(net, options);
        });
    k.order = 10;
    k.feed = DeviceFeed::Fifo;
    k.described = "an Ether Dream";
    k.identity = {
        "mac", "Ether Dream",
        "an",  "MAC address",
        isMac, "is not a MAC address (six pairs of hexadecimal digits, aa:bb:cc:dd:ee:ff)"};
    k.finder = [](NetTransport& net) { return std::make_unique<Announcements>(net); };
    return k;
}
