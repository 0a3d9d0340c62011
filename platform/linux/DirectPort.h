#pragma once
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace lumivex {

// Direct port I/O for root on x86: permission is asked only for the three registers of a base
// address that the kernel lists as a parallel port, and only those addresses are written.
class DirectPort : public PortOutput {
public:
    static std::unique_ptr<DirectPort> open(int base, std::string& error,
                                            const std::string& procRoot = "/proc/sys/dev/parport");
    ~DirectPort() override;
    void PortOut(uint16_t port, uint8_t value) override;
    std::string describe() const override { return "direct I/O at " + std::to_string(base_); }

private:
    explicit DirectPort(int base) : base_(base) {}
    int base_;
};

}  // namespace lumivex
