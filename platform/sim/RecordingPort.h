#pragma once
// A port back end for tests: keeps every (address, byte) write in order.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class RecordingPort : public PortOutput {
public:
    struct Write {
        uint16_t port;
        uint8_t value;
        friend bool operator==(const Write&, const Write&) = default;
    };
    void PortOut(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
    std::string describe() const override { return "recording port"; }
    std::vector<Write> writes;
};

}  // namespace lumivex
