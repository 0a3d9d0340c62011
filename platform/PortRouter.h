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
        // A write in progress is seen by seal(); once sealed, nothing but the park is written.
        inWrite_.fetch_add(1);
        if (!sealed_.load() || std::this_thread::get_id() == sealer_) write(port, value);
        inWrite_.fetch_sub(1);
    }
    // On the window thread, an ordinary write (the trace sees it); from any other thread only a
    // real port is written, never the virtual converter or the trace, which that thread owns.
    void emergencyOut(uint16_t port, uint8_t value) override {
        if (std::this_thread::get_id() == owner_) {
            write(port, value);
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
    // A dying program (a signal handler, before its park): from here on only the thread that
    // seals writes (its park), and the show's writes from any other thread go nowhere, so that
    // no point follows the park; a write under way on another thread is waited for, a bounded
    // while (async-signal-safe).
    void seal() {
        sealer_ = std::this_thread::get_id();
        sealed_.store(true);
        for (long i = 0; i < kSealSpins && inWrite_.load() > 0; ++i) {
        }
    }
    static constexpr long kSealSpins = 10'000'000;

private:
    void write(uint16_t port, uint8_t value) {
        if (PortOutput* b = backend()) b->PortOut(port, value);
        if (tap) tap(port, value);
    }
    std::atomic<int> inWrite_{0};
    std::atomic<bool> sealed_{false};
    std::thread::id sealer_;  // written before sealed_, read after it
    std::atomic<PortOutput*> backend_{nullptr};
    std::atomic<bool> hardware_{false};
    const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace lumivex
