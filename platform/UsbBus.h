#pragma once
// The USB devices the USB laser converters talk through: finding them by vendor and product,
// opening one with its interfaces claimed, and transfers on its endpoints. Every call returns
// its outcome as a value and waits at most the time it is given. The real back end is
// platform/linux/LibusbBus (libusb-1.0).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivex {

enum class UsbStatus {
    Ok,        // done; `bytes` says how much was moved
    Timeout,   // nothing (or not all) moved within the time given
    NoDevice,  // the device has gone (unplugged)
    Failed,    // another error; `error` says which in words
};

struct UsbResult {
    UsbStatus status = UsbStatus::Ok;
    std::size_t bytes = 0;
    std::string error;
    bool ok() const { return status == UsbStatus::Ok; }
};

// A device found on the bus.
struct UsbDeviceInfo {
    std::uint16_t vendor = 0, product = 0;
    std::string location;  // "bus 1 device 5": tells two devices apart while they are plugged in
    std::string serial;    // the device's serial number string, empty when it has none
    // Why the device cannot be opened (no permission, held by another program), empty when it
    // can: a device present but not accessible is named with the reason, not left out.
    std::string problem;
};

enum class UsbTransfer { Bulk, Interrupt };

// An opened device with its interfaces claimed. Closed (interfaces released) when destroyed.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    virtual UsbResult write(UsbTransfer kind, std::uint8_t endpoint, const std::uint8_t* data,
                            std::size_t size, int timeoutMs) = 0;
    virtual UsbResult read(UsbTransfer kind, std::uint8_t endpoint, std::uint8_t* buffer,
                           std::size_t capacity, int timeoutMs) = 0;
};

// An interface to claim on opening, with the alternate setting to select (-1: leave it).
struct UsbInterface {
    int number = 0;
    int altSetting = -1;
};

class UsbBus {
public:
    virtual ~UsbBus() = default;
    // The devices with this vendor and product now on the bus, in the bus's order.
    virtual std::vector<UsbDeviceInfo> find(std::uint16_t vendor, std::uint16_t product) = 0;
    // Opens the device found at info.location and claims the interfaces; nullptr with the
    // reason in error when it cannot.
    virtual std::unique_ptr<UsbDevice> open(const UsbDeviceInfo& info,
                                            const std::vector<UsbInterface>& interfaces,
                                            std::string& error) = 0;
};

}  // namespace lumivex
