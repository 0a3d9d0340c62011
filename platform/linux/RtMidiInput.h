#pragma once
// MIDI input through RtMidi: the ALSA sequencer where the machine has one, JACK MIDI where a
// JACK server runs. Messages arrive on RtMidi's own thread and are queued; the window thread
// takes them from the queue whenever it processes events, so every handler still runs there.
// A JACK server that goes away under an open device is noticed on JACK's thread, which only
// marks it; the window thread then closes the device and tells the operator once.
// JACK is used only where its server runs, which is asked without a word on standard error; the
// libraries' own messages reach it only with --verbose (platform/Verbosity.h).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    // Timing messages are taken from the wire only while someone listens.
    void setTimingReceiver(TimingReceiver receiver) override;

    // Hands the queued messages to the receiver; called on the window thread. When the server
    // has gone away under the open device, it then closes the device and tells onLost, once;
    // with nobody listening it throws OperatorError with the same text instead, which the
    // event loop's guard shows like the error of any other operation.
    void deliverQueued();
    // Which MIDI service is in use ("ALSA", "JACK" or "none"). Without an ALSA sequencer the
    // service is JACK even while no JACK server runs: a device chosen once a server runs opens.
    const std::string& service() const { return service_; }
    // Why no MIDI device could be offered at start, in one line for the operator; empty when a
    // service was there.
    const std::string& unavailable() const { return unavailable_; }
    // Called on the MIDI service's threads whenever something is queued for deliverQueued, so
    // that a window thread asleep in its event loop wakes at once. It must be safe to call from
    // any thread.
    void setWake(void (*wake)()) { wake_ = wake; }
    // Told on the window thread that the MIDI service went away; the device is closed by then.
    std::function<void(const std::string& text)> onLost;
    // Told on the MIDI service's thread of every channel message (status, data 1, data 2 from
    // the low byte up) as it arrives, before it is queued: BLACKOUT and Stop act from there.
    // Set before a device opens.
    std::function<void(uint32_t message)> onArrival;

private:
    class ServerWatch;  // hears the JACK server shut down
    static void arrived(double, std::vector<unsigned char>* message, void* self);
    void serviceLost();
    void wake();
    std::unique_ptr<RtMidiIn> probe_;  // lists the devices
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<ServerWatch> watch_;
    int api_ = 0;
    std::string service_ = "none";
    std::string unavailable_;
    Receiver receiver_;
    std::atomic<bool> started_{false};
    std::atomic<bool> pending_{false};
    std::atomic<bool> serverGone_{false};  // set on JACK's thread, taken on the window thread
    std::atomic<void (*)()> wake_{nullptr};
    std::mutex mutex_;
    std::deque<uint32_t> queue_;
    // Timing messages with their arrival, in the order they came; SysEx of more than
    // kMaxTimingBytes is dropped (a full frame has ten bytes).
    static constexpr size_t kMaxTimingBytes = 16;
    struct Timed {
        std::vector<uint8_t> bytes;
        int64_t atUs = 0;
    };
    std::deque<Timed> timingQueue_;
    TimingReceiver timing_;
    std::atomic<bool> timingWanted_{false};
};

}  // namespace lumivex
