#pragma once
// The USB bus through libusb-1.0. Every search and every opened device has a libusb context of
// its own, so that a device plugged in again is found by the next search without a hot-plug
// thread, and each converter's thread owns everything it uses.
#include "platform/UsbBus.h"

namespace lumivex {

class LibusbBus final : public UsbBus {
public:
    std::vector<UsbDeviceInfo> find(std::uint16_t vendor, std::uint16_t product) override;
    std::unique_ptr<UsbDevice> open(const UsbDeviceInfo& info,
                                    const std::vector<UsbInterface>& interfaces,
                                    std::string& error) override;
};

}  // namespace lumivex
