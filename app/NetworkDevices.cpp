#include "app/NetworkDevices.h"

#include <vector>

#include "platform/Errors.h"

namespace lumivex {

bool namesNetworkDevice(const std::string& text) {
    const DeviceKind* k = deviceRegistry().claiming(text);
    return k && !k->outputOnly;
}

std::optional<NetworkDevice> parseNetworkDevice(const std::string& text, std::string& error) {
    return deviceRegistry().parse(text, error, false);
}

std::unique_ptr<NetworkConverter> makeNetworkConverter(const NetworkDevice& device,
                                                       NetTransport& transport, SystemClock& clock,
                                                       EventPump& events, bool threaded,
                                                       UsbBus* usb) {
    DeviceReach reach{transport, clock, events, threaded, usb, {}, {}};
    return deviceRegistry().make(device, reach).converter;
}

std::string* identityOf(Device& device, const std::string& key) {
    if (key == "mac") return &device.mac;
    if (key == "unit") return &device.unit;
    return nullptr;
}

const std::string* identityOf(const Device& device, const std::string& key) {
    return identityOf(const_cast<Device&>(device), key);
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
    // The name, then its identity when known; whatever else follows is left alone.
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
    if (!device) return device;
    const DeviceKind::Identity& identity = deviceRegistry().find(device->kind.name())->identity;
    std::string* kept = identityOf(*device, identity.key);
    for (std::size_t k = 1; kept && k < lines.size(); ++k) {
        const std::string& line = lines[k];
        // A value that is not one of its kind's is not taken.
        if (line.rfind(identity.key + "=", 0) == 0) {
            const std::string value = line.substr(identity.key.size() + 1);
            if (identity.valid(value)) *kept = value;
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

}  // namespace lumivex
