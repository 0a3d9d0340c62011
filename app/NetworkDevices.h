#pragma once
// The frame converters the operator names on the command line and in the port menu (every kind
// of the registry but those only outputs take: devices/DeviceRegistry.h), the converter built for
// one, and the choice remembered beside the settings file (the settings file itself keeps its
// fixed lines).
#include <memory>
#include <optional>
#include <string>

#include "devices/DeviceRegistry.h"
#include "output/NetworkConverter.h"
#include "platform/NetTransport.h"
#include "platform/Platform.h"
#include "platform/UsbBus.h"

namespace lumivex {

using NetworkDevice = Device;

// Whether text names such a converter at all (its prefix), so that other device names can be
// told apart before parsing.
bool namesNetworkDevice(const std::string& text);
// Parses a device name; on an error returns nullopt and sets error to a sentence.
std::optional<NetworkDevice> parseNetworkDevice(const std::string& text, std::string& error);

// The converter for a device, not yet opened. threaded: it plays from a thread of its own (a
// real run); otherwise it is stepped on the clock, whose time-outs then never wait in real time
// (a simulation). usb: the bus of the USB converters; without it a USB device has no converter
// (nullptr).
std::unique_ptr<NetworkConverter> makeNetworkConverter(const NetworkDevice& device,
                                                       NetTransport& transport, SystemClock& clock,
                                                       EventPump& events, bool threaded = true,
                                                       UsbBus* usb = nullptr);

// Where a device keeps the identity that follows it to a new address, by the identity's key
// ("mac", "unit"); null for another key.
std::string* identityOf(Device& device, const std::string& key);
const std::string* identityOf(const Device& device, const std::string& key);

// The file beside the settings file that remembers the network converter in use: the device's
// name on the first line, then its kind's identity when known ("mac=..." for a converter found by
// its hardware address, "unit=..." for one found by its unit ID: the name's address is then a
// hint, and the converter is followed to a new address).
std::string rememberedDevicePath(const std::string& startDirectory);
// The remembered device, if the file names one that parses.
std::optional<NetworkDevice> readRememberedDevice(FileSystem& files,
                                                  const std::string& startDirectory);
// Remembers the device (or, with nullopt, that none is in use).
void rememberDevice(FileSystem& files, const std::string& startDirectory,
                    const std::optional<NetworkDevice>& device);

}  // namespace lumivex
