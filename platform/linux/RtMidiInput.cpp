#include "platform/linux/RtMidiInput.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

namespace lumivex {

namespace {
std::unique_ptr<RtMidiIn> make(RtMidi::Api api) {
    try {
        auto in = std::make_unique<RtMidiIn>(api, "Lumivex");
        in->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}
}  // namespace

RtMidiInput::RtMidiInput() {
    // The ALSA sequencer where the machine has one; JACK MIDI otherwise.
    if (::access("/dev/snd/seq", R_OK | W_OK) == 0 && (probe_ = make(RtMidi::LINUX_ALSA))) {
        api_ = RtMidi::LINUX_ALSA;
        service_ = "ALSA";
    } else if ((probe_ = make(RtMidi::UNIX_JACK))) {
        api_ = RtMidi::UNIX_JACK;
        service_ = "JACK";
    }
}

RtMidiInput::~RtMidiInput() { close(); }

int RtMidiInput::deviceCount() {
    if (!probe_) return 0;
    try {
        return static_cast<int>(probe_->getPortCount());
    } catch (const RtMidiError&) {
        return 0;
    }
}

std::string RtMidiInput::productName(int device) {
    if (!probe_ || device < 0) return {};
    try {
        return probe_->getPortName(static_cast<unsigned>(device));
    } catch (const RtMidiError&) {
        return {};
    }
}

bool RtMidiInput::open(int device, Receiver receiver) {
    close();
    if (device < 0 || device >= deviceCount()) return false;
    in_ = make(static_cast<RtMidi::Api>(api_));
    if (!in_) return false;
    try {
        in_->openPort(static_cast<unsigned>(device), "Lumivex in");
        in_->ignoreTypes(true, true, true);
        in_->setCallback(&RtMidiInput::arrived, this);
    } catch (const RtMidiError&) {
        in_.reset();
        return false;
    }
    if (!in_->isPortOpen()) {
        in_.reset();
        return false;
    }
    receiver_ = std::move(receiver);
    return true;
}

void RtMidiInput::reset() {
    started_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

void RtMidiInput::close() {
    started_ = false;
    if (in_) {
        try {
            in_->cancelCallback();
            in_->closePort();
        } catch (const RtMidiError&) {
        }
        in_.reset();
    }
    receiver_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

void RtMidiInput::arrived(double, std::vector<unsigned char>* message, void* self) {
    auto* me = static_cast<RtMidiInput*>(self);
    if (!me->started_ || !message || message->empty() || message->size() > 3) return;
    uint32_t packed = 0;
    for (size_t i = 0; i < message->size(); ++i) packed |= static_cast<uint32_t>((*message)[i]) << (8 * i);
    std::lock_guard<std::mutex> lock(me->mutex_);
    me->queue_.push_back(packed);
    me->pending_ = true;
}

void RtMidiInput::deliverQueued() {
    if (!pending_) return;
    std::deque<uint32_t> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(queue_);
        pending_ = false;
    }
    for (uint32_t m : batch)
        if (started_ && receiver_) receiver_(m);
}

}  // namespace lumivex
