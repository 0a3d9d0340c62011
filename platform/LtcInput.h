#pragma once
// Linear timecode (LTC) read from an audio input. The audio service decodes frames on its own
// thread and queues them; the window thread takes them when it processes events, so the
// receiver runs there like every other handler.
#include <functional>
#include <string>

namespace lumivex {

class LtcInput {
public:
    // One decoded frame: its label, the drop-frame flag it carries, and how many samples it
    // took (the rate follows from it).
    struct Frame {
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
        bool dropFrame = false;
        double samplesPerFrame = 0;
        int sampleRate = 0;
    };
    using Receiver = std::function<void(const Frame& frame)>;
    virtual ~LtcInput() = default;
    // Opens the input; false, with the reason in one line for the operator, when it cannot.
    virtual bool open(Receiver receiver, std::string& why) = 0;
    virtual void close() = 0;
    // Hands the queued frames to the receiver; called on the window thread.
    virtual void deliverQueued() = 0;
    // Where the operator connects the timecode (a port name), for the window to tell.
    virtual std::string portName() const = 0;
};

}  // namespace lumivex
