#pragma once
// MIDI input for tests and simulation: one device, and messages injected by the test or the
// script arrive only while the device is open and started.
#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace lumivex {

class SimMidiInput : public MidiInput {
public:
    int deviceCount() override { return 1; }
    std::string productName(int device) override {
        return device == 0 ? "Lumivex virtual MIDI" : std::string{};
    }
    bool open(int device, Receiver receiver) override {
        if (device != 0) return false;
        receiver_ = std::move(receiver);
        open_ = true;
        return true;
    }
    void start() override { started_ = open_; }
    void stop() override { started_ = false; }
    void reset() override { started_ = false; }
    void close() override {
        open_ = started_ = false;
        receiver_ = nullptr;
    }
    // A short message arriving from the wire; dropped unless input is started.
    bool inject(uint32_t message) {
        if (!started_ || !receiver_) return false;
        receiver_(message);
        return true;
    }
    void setTimingReceiver(TimingReceiver receiver) override { timing_ = std::move(receiver); }
    // A timing message arriving at atUs; dropped unless input is started and someone listens.
    bool injectTiming(const uint8_t* bytes, size_t n, int64_t atUs) {
        if (!started_ || !timing_) return false;
        timing_(bytes, n, atUs);
        return true;
    }
    bool isOpen() const { return open_; }
    bool isStarted() const { return started_; }

private:
    Receiver receiver_;
    TimingReceiver timing_;
    bool open_ = false;
    bool started_ = false;
};

}  // namespace lumivex
