#pragma once
// The port back end in use, behind one stable PortOutput: the port menu may switch the base,
// and the back end may be replaced (a real port that cannot follow falls back to the virtual
// converter).
#include <memory>

#include "platform/Platform.h"

namespace lumivex {

class PortRouter : public PortOutput {
public:
    void use(PortOutput* backend) { backend_ = backend; }
    PortOutput* backend() const { return backend_; }
    void PortOut(uint16_t port, uint8_t value) override {
        if (backend_) backend_->PortOut(port, value);
        if (tap) tap(port, value);
    }
    std::string describe() const override { return backend_ ? backend_->describe() : "no port"; }
    // Sees every write (the trace).
    std::function<void(uint16_t, uint8_t)> tap;

private:
    PortOutput* backend_ = nullptr;
};

}  // namespace lumivex
