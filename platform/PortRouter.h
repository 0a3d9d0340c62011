#pragma once
// The port back end in use, behind one stable PortOutput: the port menu may switch the base,
// and the back end may be replaced (a real port that cannot follow falls back to the virtual
// converter).
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Platform.h"

namespace lumivex {

class PortRouter : public PortOutput {
public:
    // hardware: the back end is a real port (its writes reach a device by a system call alone),
    // not the virtual converter, whose decoding and display belong to the window thread.
    void use(PortOutput* backend, bool hardware = false) {
        backend_.store(backend, std::memory_order_release);
        hardware_.store(hardware, std::memory_order_release);
    }
    PortOutput* backend() const { return backend_.load(std::memory_order_acquire); }
    void PortOut(uint16_t port, uint8_t value) override {
        if (PortOutput* b = backend()) b->PortOut(port, value);
        if (tap) tap(port, value);
    }
    // On the window thread, an ordinary write (the trace sees it); from any other thread only a
    // real port is written, never the virtual converter or the trace, which that thread owns.
    void emergencyOut(uint16_t port, uint8_t value) override {
        if (std::this_thread::get_id() == owner_) {
            PortOut(port, value);
            return;
        }
        if (!hardware_.load(std::memory_order_acquire)) return;
        if (PortOutput* b = backend()) b->emergencyOut(port, value);
    }
    std::string describe() const override {
        PortOutput* b = backend();
        return b ? b->describe() : "no port";
    }
    // Sees every write of the window thread (the trace).
    std::function<void(uint16_t, uint8_t)> tap;

private:
    std::atomic<PortOutput*> backend_{nullptr};
    std::atomic<bool> hardware_{false};
    const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace lumivex
