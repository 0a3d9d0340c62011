#include "app/NetworkDevices.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "output/net/EtherDreamStreamer.h"
#include "output/net/IdnStreamer.h"
#include "output/usb/HeliosStreamer.h"
#include "output/usb/LaserCubeStreamer.h"
#include "platform/Errors.h"

namespace lumivex {

namespace {
constexpr const char* kEtherDreamPrefix = "etherdream:";
constexpr const char* kIdnPrefix = "idn:";
constexpr const char* kHelios = "helios";
constexpr const char* kLaserCube = "lasercube";

// "helios" alone or "helios:..."
bool namesUsb(const std::string& text, const char* kind) {
    const std::size_t n = std::string(kind).size();
    return text.rfind(kind, 0) == 0 && (text.size() == n || text[n] == ':');
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::optional<std::uint16_t> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}
}  // namespace

std::string NetworkDevice::text() const {
    if (usb())
        return std::string(kind == Kind::Helios ? kHelios : kLaserCube) +
               (host.empty() ? std::string() : ":" + host);
    return std::string(kind == Kind::EtherDream ? kEtherDreamPrefix : kIdnPrefix) +
           NetAddress{host, port}.text();
}

std::string NetworkDevice::displayName() const {
    if (usb())
        return std::string(kind == Kind::Helios ? "Helios" : "LaserCube") +
               (host.empty() ? std::string() : " " + host);
    return std::string(kind == Kind::EtherDream ? "Ether Dream " : "IDN ") +
           NetAddress{host, port}.text();
}

bool namesNetworkDevice(const std::string& text) {
    return startsWith(text, kEtherDreamPrefix) || startsWith(text, kIdnPrefix) ||
           namesUsb(text, kHelios) || namesUsb(text, kLaserCube);
}

std::optional<NetworkDevice> parseNetworkDevice(const std::string& text, std::string& error) {
    NetworkDevice d;
    std::string rest;
    if (namesUsb(text, kHelios) || namesUsb(text, kLaserCube)) {
        d.kind =
            namesUsb(text, kHelios) ? NetworkDevice::Kind::Helios : NetworkDevice::Kind::LaserCube;
        const auto colon = text.find(':');
        d.host = colon == std::string::npos ? std::string() : text.substr(colon + 1);
        // A Helios's name has at most 31 characters; a serial number is shorter still.
        bool ok = d.host.size() <= 31 && !(colon != std::string::npos && d.host.empty());
        for (char c : d.host) ok = ok && c >= 0x20 && c <= 0x7E;
        if (!ok) {
            error =
                "'" + text + "' is not " +
                (d.kind == NetworkDevice::Kind::Helios ? "helios[:NAME]" : "lasercube[:SERIAL]") +
                " (a name of up to 31 printable characters)";
            return std::nullopt;
        }
        return d;
    }
    if (startsWith(text, kEtherDreamPrefix)) {
        d.kind = NetworkDevice::Kind::EtherDream;
        d.port = etherdream::kTcpPort;
        rest = text.substr(std::string(kEtherDreamPrefix).size());
    } else if (startsWith(text, kIdnPrefix)) {
        d.kind = NetworkDevice::Kind::Idn;
        d.port = idn::kPort;
        rest = text.substr(std::string(kIdnPrefix).size());
    } else {
        error = "'" + text +
                "' names no network or USB converter (etherdream:HOST[:PORT], idn:HOST[:PORT], "
                "helios[:NAME] or lasercube[:SERIAL])";
        return std::nullopt;
    }
    std::string portText;
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = "the address in '" + text + "' lacks its closing ]";
            return std::nullopt;
        }
        d.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                error = "'" + text + "' has text after the address that is not a port";
                return std::nullopt;
            }
            portText = after.substr(1);
            if (portText.empty()) {
                error = "'" + text + "' ends with a colon but no port";
                return std::nullopt;
            }
        }
    } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
        const auto colon = rest.find(':');
        d.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (portText.empty()) {
            error = "'" + text + "' ends with a colon but no port";
            return std::nullopt;
        }
    } else {
        d.host = rest;  // a name, an IPv4 address, or an IPv6 address without a port
    }
    if (d.host.empty()) {
        error = "'" + text + "' names no host";
        return std::nullopt;
    }
    // A bracket inside the host would be taken for the end of an IPv6 address when the name is
    // written out and read again.
    for (char c : d.host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\' || c == '[' || c == ']') {
            error = "'" + text + "' is not a host name or address";
            return std::nullopt;
        }
    if (!portText.empty()) {
        const auto port = parsePort(portText);
        if (!port) {
            error = "the port in '" + text + "' is not a number from 1 to 65535";
            return std::nullopt;
        }
        d.port = *port;
    }
    return d;
}

std::unique_ptr<NetworkConverter> makeNetworkConverter(const NetworkDevice& device,
                                                       NetTransport& transport, SystemClock& clock,
                                                       EventPump& events, bool threaded,
                                                       UsbBus* usb) {
    if (device.usb()) {
        if (!usb) return nullptr;
        std::unique_ptr<NetStream> stream;
        if (device.kind == NetworkDevice::Kind::Helios)
            stream = std::make_unique<NetStreamOf<HeliosStreamer>>(*usb);
        else
            stream = std::make_unique<NetStreamOf<LaserCubeStreamer>>(*usb);
        // An unplugged converter is looked for again once a second.
        FramePlayer::Options options;
        options.longestRetryUs = 1000000;
        auto converter = std::make_unique<NetworkConverter>(std::move(stream), device.displayName(),
                                                            clock, events, threaded, options);
        converter->setZoneKey(device.text());
        return converter;
    }
    std::unique_ptr<NetStream> stream;
    // Stepped on a virtual clock, a wait on the socket would cost real time for nothing.
    const int pollWaitMs = threaded ? 1 : 0;
    if (device.kind == NetworkDevice::Kind::EtherDream) {
        EtherDreamStreamer::Options options;
        options.pollWaitMs = pollWaitMs;
        stream = std::make_unique<NetStreamOf<EtherDreamStreamer>>(transport, options);
    } else {
        IdnStreamer::Options options;
        options.pollWaitMs = pollWaitMs;
        stream = std::make_unique<NetStreamOf<IdnStreamer>>(transport, options);
    }
    auto converter = std::make_unique<NetworkConverter>(std::move(stream), device.displayName(),
                                                        clock, events, threaded);
    converter->setZoneKey(device.text());
    return converter;
}

std::string rememberedDevicePath(const std::string& startDirectory) {
    return startDirectory + "/3.1-network.dat";
}

std::optional<NetworkDevice> readRememberedDevice(FileSystem& files,
                                                  const std::string& startDirectory) {
    const std::string path = rememberedDevicePath(startDirectory);
    if (!files.exists(path)) return std::nullopt;
    std::string text;
    try {
        text = files.readFile(path);
    } catch (const OperatorError&) {
        return std::nullopt;
    }
    // The name, then "mac=..." when known; whatever else follows is left alone.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    std::string error;
    auto device = parseNetworkDevice(lines.empty() ? std::string() : lines[0], error);
    for (std::size_t k = 1; device && k < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (line.rfind("mac=", 0) == 0 && device->kind == NetworkDevice::Kind::EtherDream) {
            const std::string mac = line.substr(4);
            // Six pairs of hexadecimal digits with colons between: anything else is not taken.
            bool ok = mac.size() == 17;
            for (std::size_t i = 0; ok && i < mac.size(); ++i)
                ok = i % 3 == 2 ? mac[i] == ':' : std::isxdigit(static_cast<unsigned char>(mac[i]));
            if (ok) device->mac = mac;
        } else if (line.rfind("unit=", 0) == 0 && device->kind == NetworkDevice::Kind::Idn) {
            const std::string unit = line.substr(5);
            // The category's two hexadecimal digits, a dash, the ID's pairs of them.
            bool ok = unit.size() >= 5 && unit.size() <= 3 + 2 * 16 && unit.size() % 2 == 1 &&
                      unit[2] == '-';
            for (std::size_t i = 0; ok && i < unit.size(); ++i)
                ok = i == 2 || std::isxdigit(static_cast<unsigned char>(unit[i]));
            if (ok) device->unit = unit;
        }
    }
    return device;
}

void rememberDevice(FileSystem& files, const std::string& startDirectory,
                    const std::optional<NetworkDevice>& device) {
    std::string text;
    if (device) {
        text = device->text() + "\r\n";
        if (!device->mac.empty()) text += "mac=" + device->mac + "\r\n";
        if (!device->unit.empty()) text += "unit=" + device->unit + "\r\n";
    }
    files.writeFileSafely(rememberedDevicePath(startDirectory), text);
}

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

}  // namespace lumivex
