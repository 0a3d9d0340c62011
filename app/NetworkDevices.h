#pragma once
// The network converters as the operator names them: "etherdream:HOST[:PORT]" and
// "idn:HOST[:PORT]" (an IPv6 address in brackets when a port follows), and the USB frame
// converters that play the same way: "helios[:NAME]" and "lasercube[:SERIAL]" (the first one
// found without a name); the converter built for one, and the choice remembered beside the
// settings file (the settings file itself keeps its fixed lines).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "output/NetworkConverter.h"
#include "platform/NetTransport.h"
#include "platform/Platform.h"
#include "platform/UsbBus.h"

namespace lumivex {

struct NetworkDevice {
    enum class Kind { EtherDream, Idn, Helios, LaserCube };
    Kind kind = Kind::EtherDream;
    // The host; for a USB converter its name (a Helios) or serial number (a LaserCube), empty
    // for the first one found.
    std::string host;
    std::uint16_t port = 0;
    // An Ether Dream's MAC address from its announcements ("aa:bb:cc:dd:ee:ff"), or empty: the
    // converter is found by it again when its address changes.
    std::string mac;
    // An IDN unit's ID from its answers to a scan ("01-0a1b2c3d4e5f"), or empty: the unit is
    // found by it again when its address changes.
    std::string unit;

    // "etherdream:10.0.0.5:7765", as the command line and the remembered choice write it.
    std::string text() const;
    // "Ether Dream 10.0.0.5:7765", for the port panel and messages.
    std::string displayName() const;
    // A Helios or a LaserCube: a USB converter.
    bool usb() const { return kind == Kind::Helios || kind == Kind::LaserCube; }
};

// Whether text names a network converter at all (its prefix), so that other device names can
// be told apart before parsing.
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

// A MAC address as text, "aa:bb:cc:dd:ee:ff".
std::string macText(const std::array<std::uint8_t, 6>& mac);

// The file beside the settings file that remembers the network converter in use: the device's
// name on the first line, then "mac=..." when an Ether Dream's MAC address is known or "unit=..."
// when an IDN unit's ID is (the name's address is then a hint, and the converter is followed to
// a new address).
std::string rememberedDevicePath(const std::string& startDirectory);
// The remembered device, if the file names one that parses.
std::optional<NetworkDevice> readRememberedDevice(FileSystem& files,
                                                  const std::string& startDirectory);
// Remembers the device (or, with nullopt, that none is in use).
void rememberDevice(FileSystem& files, const std::string& startDirectory,
                    const std::optional<NetworkDevice>& device);

}  // namespace lumivex
