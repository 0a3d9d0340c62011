#pragma once
// The kinds of frame converter the program plays to, each described once by its own entry: the
// prefix of its device text ("etherdream:10.0.0.5:7765"), how it is fed, how its text is parsed
// and written, its name as the operator sees it and its zone key, where its units are found, and
// how its converter is made from the transports the program gives. The program names no kind: it
// asks the registry to parse a device text, to list the kinds, to find units and to make a
// converter.
//
// Each kind's entry is one file under devices/kinds/, a function written with
// LUMIVEX_DEVICE_KIND(Name); the build lists every file there, so adding a kind is adding its
// file (ARCHITECTURE.md, "How to add a DAC").
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/NetworkConverter.h"
#include "output/net/NetPoint.h"
#include "platform/NetTransport.h"
#include "platform/Platform.h"
#include "platform/UsbBus.h"

namespace lumivex {

// A device as its text names it, parsed: "etherdream:10.0.0.5:7765", "helios:Stage",
// "virtual:left".
struct Device {
    // The kind, by its name in the registry ("etherdream"); empty for none.
    class Kind {
    public:
        constexpr Kind() = default;
        constexpr explicit Kind(std::string_view name) : name_(name) {}
        constexpr std::string_view name() const { return name_; }
        constexpr bool empty() const { return name_.empty(); }
        friend constexpr bool operator==(Kind a, Kind b) { return a.name_ == b.name_; }
        // The kinds by name, for code that means one of them (each is defined in its kind's own
        // file; the registry needs none of them).
        static const Kind EtherDream, Idn, Helios, LaserCube, Virtual;

    private:
        std::string_view name_;
    };

    Kind kind;
    // The host; for a USB converter its name or serial number, for a virtual one its name;
    // empty where the kind takes the first one found.
    std::string host;
    std::uint16_t port = 0;
    // A network converter's hardware address from its announcements ("aa:bb:cc:dd:ee:ff"), or
    // empty: the converter is found by it again when its address changes.
    std::string mac;
    // A network unit's ID from its answers to a scan ("01-0a1b2c3d4e5f"), or empty: likewise.
    std::string unit;

    // The text as the command line and the files write it.
    std::string text() const;
    // "Ether Dream 10.0.0.5:7765", for the port panel and messages.
    std::string displayName() const;
    // Whether it is reached on the USB bus.
    bool usb() const;
};

// How a kind's converter is fed: a FIFO the player keeps filled, a frame swap (whole frames
// the converter takes when it has room), or packets sent at their times.
enum class DeviceFeed { Fifo, FrameSwap, TimedPackets };
// Where a kind's units are reached: on the network, on the USB bus, or nowhere (no hardware).
enum class DeviceBus { Network, Usb, None };

// What the program gives the kinds to reach and play their units.
struct DeviceReach {
    NetTransport& net;
    SystemClock& clock;
    EventPump& events;
    // The converters play from threads of their own (a real run) or are stepped on the clock
    // (a simulation, whose time-outs then never wait in real time).
    bool threaded = true;
    // The USB bus; none in a simulation.
    UsbBus* usb = nullptr;
    // A converter without hardware tells each frame it begins to play and its stop, with the
    // name of the output it plays for (the trace, the laser display).
    std::function<void(const std::string& label, const std::vector<NetPoint>& frame,
                       std::uint32_t rate)>
        onFrame;
    std::function<void(const std::string& label)> onStop;
};

// A converter made for a device, not yet opened (open(device.host, device.port)).
struct MadeDevice {
    std::unique_ptr<NetworkConverter> converter;
    // Makes the converter take nothing until the time on its clock (µs), as a hung one would;
    // empty for a kind that cannot (only one without hardware can).
    std::function<void(std::int64_t untilUs)> hangUntil;
};

// Where a kind finds its units: announcements listened to, scans answered, the USB bus.
class DeviceFinder {
public:
    struct Found {
        Device device;
        std::string what;  // what the offer says of it: "Ether Dream aa:bb:..., up to ..."
    };
    virtual ~DeviceFinder() = default;
    // Begins to look, once the operator has asked (the port menu) or a unit in use must be found:
    // scans go to targets (a port 0 there is the kind's own). Returns how long a first look
    // takes to hear the units (ms) when it began now, else 0.
    virtual int look(const std::vector<NetAddress>& targets) {
        (void)targets;
        return 0;
    }
    // Takes what has arrived; called at every round of events while the program looks.
    virtual void poll(std::int64_t nowUs) { (void)nowUs; }
    // The operator's time to look is over, and no unit in use needs finding: a scan stops.
    virtual void rest() {}
    virtual bool looking() const { return false; }
    // The units found now.
    virtual std::vector<Found> found(UsbBus* usb = nullptr) const = 0;
    // Fills in what finds the device again (its hardware address, its unit ID; a USB device
    // without a name takes the first one usable). mayLook: it may begin to look for it.
    virtual void complete(Device& device, UsbBus* usb, bool mayLook) {
        (void)device, (void)usb, (void)mayLook;
    }
    // A unit in use that it follows is away: it looks for it (a scan), where it does not listen
    // anyway.
    virtual void seek(const std::vector<NetAddress>& targets) { (void)targets; }
    // Whether a unit in use that is away can be followed to a new address.
    virtual bool follows(const Device& device) const {
        (void)device;
        return false;
    }
    // Where such a unit is now, when it is elsewhere: its new host and port (0: the same).
    virtual std::optional<NetAddress> movedTo(const Device& device) const {
        (void)device;
        return std::nullopt;
    }
};

// One kind's entry.
struct DeviceKind {
    std::string name;  // its device texts begin with it: "etherdream"
    // Where it comes among the kinds (in lists, offers and messages), smallest first.
    int order = 0;
    DeviceFeed feed = DeviceFeed::Fifo;
    DeviceBus bus = DeviceBus::Network;
    // Whether the name alone names a device ("helios": the first one found).
    bool nameAlone = false;
    // Only as an output beside the port menu's choice (not --device, not the port menu).
    bool outputOnly = false;
    std::string form;       // "etherdream:HOST[:PORT]"
    std::string brief;      // "etherdream:HOST", the option's short list
    std::string described;  // "an Ether Dream", the port menu's question
    // The Outputs window offers it always, with this after the name; empty: only as found.
    std::string offered;
    // The key of the remembered identity that follows its units to a new address (Device::mac
    // under "mac", Device::unit under "unit"), and how it reads: the unit's noun ("Ether
    // Dream", with its article), the identity's ("MAC address"), whether a value is one, and why a
    // value is not one ("is not a MAC address (...)"). Empty key: none.
    struct Identity {
        std::string key;
        std::string unitNoun;
        std::string article;  // of the unit's noun: "an"
        std::string noun;
        std::function<bool(const std::string&)> valid;
        std::string notOne;
    } identity;

    // Parses a text that names this kind; shown: the text as the message quotes it. On an
    // error, nullopt and a sentence in error.
    std::function<std::optional<Device>(const std::string& text, const std::string& shown,
                                        std::string& error)>
        parse;
    std::function<std::string(const Device&)> text;
    // Its name as the operator sees it, and the key of its projection zone; label: the name of
    // the output it plays for (empty for the port menu's choice).
    std::function<std::string(const Device&, const std::string& label)> displayName;
    std::function<std::string(const Device&, const std::string& label)> zoneKey;
    // Where its units are found; none: they are not found, only named.
    std::function<std::unique_ptr<DeviceFinder>(NetTransport&)> finder;
    // Its converter; the device's identity is already filled in.
    std::function<MadeDevice(const Device&, const DeviceReach&, const std::string& label)> make;
};

class DeviceRegistry {
public:
    // Every kind, in their order.
    const std::vector<DeviceKind>& kinds() const { return kinds_; }
    const DeviceKind* find(std::string_view name) const;
    // The kind whose device texts this text begins like, or null.
    const DeviceKind* claiming(const std::string& text) const;
    // The kind whose identity is kept under this key, or null.
    const DeviceKind* withIdentity(const std::string& key) const;
    // Parses a device text of any kind; outputs: kinds only outputs take count too. shown: the
    // text as the messages quote it (empty: 'TEXT').
    std::optional<Device> parse(const std::string& text, std::string& error, bool outputs,
                                const std::string& shown = {}) const;
    // The converter for a parsed device; none when its bus is not there.
    MadeDevice make(const Device& device, const DeviceReach& reach,
                    const std::string& label = {}) const;
    // The forms of the kinds ("etherdream:HOST[:PORT]"): those with hardware (chosen as
    // --device and in the port menu), or those only outputs take.
    std::vector<std::string> forms(bool outputOnly) const;
    // A finder for each kind that finds units, in their order, each with its kind's name.
    std::vector<std::pair<std::string, std::unique_ptr<DeviceFinder>>> finders(
        NetTransport& net) const;

    void add(DeviceKind kind);

private:
    std::vector<DeviceKind> kinds_;
};

// The registry with every kind of devices/kinds/.
const DeviceRegistry& deviceRegistry();

// "a, b or c".
std::string alternatives(const std::vector<std::string>& items);

// A kind's entry: LUMIVEX_DEVICE_KIND(EtherDream) { DeviceKind k; ...; return k; } in the file
// devices/kinds/EtherDream.cpp (the build calls the function of each file there by its name).
}  // namespace lumivex

#define LUMIVEX_DEVICE_KIND(Name)    \
    namespace lumivex::devicekinds { \
    DeviceKind Name();               \
    }                                \
    ::lumivex::DeviceKind lumivex::devicekinds::Name()
