#pragma once
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace lumivex {

// A parallel port through the kernel's ppdev driver (/dev/parportN), claimed once. Writes to
// the port's base go to the data register and to base + 2 to the control register; a write to
// any other address is dropped.
class PpdevPort : public PortOutput {
public:
    // Opens the port whose base address the kernel lists as `base`; nullptr and a reason when
    // there is none or it cannot be opened and claimed.
    static std::unique_ptr<PpdevPort> open(int base, std::string& error,
                                           const std::string& procRoot = "/proc/sys/dev/parport",
                                           const std::string& devPrefix = "/dev/parport");
    ~PpdevPort() override;
    void PortOut(uint16_t port, uint8_t value) override;
    std::string describe() const override { return "ppdev " + device_; }

private:
    PpdevPort(int fd, int base, std::string device)
        : fd_(fd), base_(base), device_(std::move(device)) {}
    int fd_;
    int base_;
    std::string device_;
};

}  // namespace lumivex
