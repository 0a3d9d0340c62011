#pragma once
// MIDI input through RtMidi: the ALSA sequencer where the machine has one, JACK MIDI where a
// JACK server runs. Messages arrive on RtMidi's own thread and are queued; the window thread
// takes them from the queue whenever it processes events, so every handler still runs there.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Platform.h"

class RtMidiIn;

namespace lumivex {

class RtMidiInput : public MidiInput {
public:
    RtMidiInput();
    ~RtMidiInput() override;

    int deviceCount() override;
    std::string productName(int device) override;
    bool open(int device, Receiver receiver) override;
    void start() override { started_ = true; }
    void stop() override { started_ = false; }
    void reset() override;
    void close() override;

    // Hands the queued messages to the receiver; called on the window thread.
    void deliverQueued();
    // Which MIDI service is in use ("ALSA", "JACK" or "none").
    const std::string& service() const { return service_; }

private:
    static void arrived(double, std::vector<unsigned char>* message, void* self);
    std::unique_ptr<RtMidiIn> probe_;  // lists the devices
    std::unique_ptr<RtMidiIn> in_;
    int api_ = 0;
    std::string service_ = "none";
    Receiver receiver_;
    std::atomic<bool> started_{false};
    std::atomic<bool> pending_{false};
    std::mutex mutex_;
    std::deque<uint32_t> queue_;
};

}  // namespace lumivex
