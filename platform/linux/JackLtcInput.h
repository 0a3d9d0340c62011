#pragma once
// LTC from a JACK audio port: a JACK client "Lumivex LTC" with one input port "ltc in", whose
// samples libltc decodes on JACK's process thread. Decoded frames wait in a small queue for the
// window thread; the process thread never waits for it (a frame that finds the queue locked or
// full is dropped, and the next one a frame later tells the time again).
#include <jack/jack.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "platform/LtcInput.h"

struct LTCDecoder;

namespace lumivex {

class JackLtcInput : public LtcInput {
public:
    static constexpr const char* kClientName = "Lumivex LTC";
    static constexpr const char* kPortName = "ltc in";
    JackLtcInput() = default;
    ~JackLtcInput() override;
    JackLtcInput(const JackLtcInput&) = delete;
    JackLtcInput& operator=(const JackLtcInput&) = delete;

    bool open(Receiver receiver, std::string& why) override;
    void close() override;
    void deliverQueued() override;
    std::string portName() const override;
    // Called on JACK's thread whenever a frame is queued, so that an idle window thread wakes.
    void setWake(void (*wake)()) { wake_ = wake; }

private:
    static int process(jack_nframes_t n, void* self);
    static void shutDown(void* self);
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    LTCDecoder* decoder_ = nullptr;
    int64_t position_ = 0;  // samples written to the decoder
    int sampleRate_ = 0;
    Receiver receiver_;
    std::atomic<void (*)()> wake_{nullptr};
    std::atomic<bool> gone_{false};  // the server shut down
    std::mutex mutex_;
    std::array<Frame, 64> queue_{};
    size_t queued_ = 0;
};

}  // namespace lumivex
