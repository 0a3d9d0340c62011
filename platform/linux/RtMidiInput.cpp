#include "platform/linux/RtMidiInput.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <type_traits>

#include "platform/Errors.h"
#include "platform/Verbosity.h"

namespace lumivex {

namespace {
// RtMidi's warnings and errors go to standard error only with --verbose; the program itself
// tells the operator what matters (a device that does not open, a server that went away).
void rtMidiMessage(RtMidiError::Type, const std::string& text, void*) {
    if (verbose()) std::cerr << "RtMidi: " << text << "\n";
}

std::unique_ptr<RtMidiIn> make(RtMidi::Api api) {
    try {
        auto in = std::make_unique<RtMidiIn>(api, "Lumivex");
        in->setErrorCallback(&rtMidiMessage);
        return in;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

// JACK's own error and information messages, which libjack writes to standard error unless told
// otherwise (a missing server alone gives two lines for every client that tries it).
void quietJack(const char*) {}

// The calls of libjack the program makes itself. The library is the one RtMidi has loaded (the
// program is not linked to it itself), so the program meets the same server as RtMidi, and
// JACK's message functions, which are global to the library, quieten RtMidi's clients too.
struct JackLibrary {
    decltype(&jack_client_open) clientOpen = nullptr;
    decltype(&jack_on_shutdown) onShutdown = nullptr;
    decltype(&jack_activate) activate = nullptr;
    decltype(&jack_client_close) clientClose = nullptr;

    static const JackLibrary* get() {
        static const JackLibrary library = load();
        return library.clientOpen && library.onShutdown && library.activate && library.clientClose
                   ? &library
                   : nullptr;
    }

    // Whether a JACK server runs now: a client of its own that never starts one, and says
    // nothing on standard error unless the operator asked for the details.
    bool serverRuns() const {
        jack_status_t status{};
        jack_client_t* client = clientOpen("Lumivex probe", JackNoStartServer, &status);
        if (!client) return false;
        clientClose(client);
        return true;
    }

private:
    static JackLibrary load() {
        JackLibrary l;
        void* h = ::dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!h) h = ::dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h) return l;
        auto find = [h](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
        };
        find(l.clientOpen, "jack_client_open");
        find(l.onShutdown, "jack_on_shutdown");
        find(l.activate, "jack_activate");
        find(l.clientClose, "jack_client_close");
        decltype(&jack_set_error_function) setError = nullptr;
        decltype(&jack_set_info_function) setInfo = nullptr;
        find(setError, "jack_set_error_function");
        find(setInfo, "jack_set_info_function");
        if (!verbose()) {
            if (setError) setError(&quietJack);
            if (setInfo) setInfo(&quietJack);
        }
        return l;
    }
};

bool jackServerRuns() {
    const JackLibrary* jack = JackLibrary::get();
    return jack && jack->serverRuns();
}

const char* const kServerLost =
    "The JACK server has stopped: MIDI input is closed. Choose the MIDI device again once a JACK "
    "server runs.";
}  // namespace

// A JACK client of its own whose only task is to hear that the server has shut down: RtMidi's
// JACK clients are not told and would wait on a server that is gone. JACK calls the shutdown
// function on its own thread, as it would a signal handler, so it only sets two flags and wakes
// the window thread.
class RtMidiInput::ServerWatch {
public:
    static std::unique_ptr<ServerWatch> open(RtMidiInput& owner) {
        const JackLibrary* jack = JackLibrary::get();
        if (!jack) return nullptr;
        std::unique_ptr<ServerWatch> w(new ServerWatch(*jack, owner));
        w->client_ = jack->clientOpen("Lumivex watch", JackNoStartServer, nullptr);
        if (!w->client_) return nullptr;
        jack->onShutdown(w->client_, &ServerWatch::shutDown, w.get());
        if (jack->activate(w->client_) != 0) return nullptr;
        return w;
    }
    ~ServerWatch() {
        if (client_) jack_.clientClose(client_);
    }
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

private:
    ServerWatch(const JackLibrary& jack, RtMidiInput& owner) : jack_(jack), owner_(owner) {}
    static void shutDown(void* self) {
        RtMidiInput& owner = static_cast<ServerWatch*>(self)->owner_;
        owner.serverGone_ = true;
        owner.pending_ = true;
        owner.wake();
    }
    const JackLibrary& jack_;
    RtMidiInput& owner_;
    jack_client_t* client_ = nullptr;
};

RtMidiInput::RtMidiInput() {
    // The ALSA sequencer where the machine has one; JACK MIDI otherwise. RtMidi's JACK client
    // is made only once a server runs: made without one, it complains on standard error before
    // it can be given an error callback.
    const bool sequencer = ::access("/dev/snd/seq", R_OK | W_OK) == 0;
    if (sequencer && (probe_ = make(RtMidi::LINUX_ALSA))) {
        api_ = RtMidi::LINUX_ALSA;
        service_ = "ALSA";
    } else if (JackLibrary::get()) {
        api_ = RtMidi::UNIX_JACK;
        service_ = "JACK";
        if (jackServerRuns()) probe_ = make(RtMidi::UNIX_JACK);
    }
    if (!probe_)
        unavailable_ =
            std::string("MIDI input is off: ") +
            (sequencer ? "the ALSA sequencer did not open" : "this machine has no ALSA sequencer") +
            (service_ == "JACK" ? " and no JACK server runs." : ".");
}

RtMidiInput::~RtMidiInput() { close(); }

int RtMidiInput::deviceCount() {
    // A JACK server that was not there at start, or went away, may run now.
    if (!probe_ && api_ == RtMidi::UNIX_JACK && jackServerRuns()) probe_ = make(RtMidi::UNIX_JACK);
    if (!probe_) return 0;
    try {
        return static_cast<int>(probe_->getPortCount());
    } catch (const RtMidiError&) {
        return 0;
    }
}

std::string RtMidiInput::productName(int device) {
    // RtMidi's JACK client reads the port list even when it has no server; the count does not.
    if (device < 0 || device >= deviceCount() || !probe_) return {};
    try {
        return probe_->getPortName(static_cast<unsigned>(device));
    } catch (const RtMidiError&) {
        return {};
    }
}

bool RtMidiInput::open(int device, Receiver receiver) {
    close();
    // A JACK server may have gone and come back since the list was made: its devices are
    // listed afresh, on a connection to the server that runs now.
    if (api_ == RtMidi::UNIX_JACK) probe_.reset();
    if (device < 0 || device >= deviceCount()) return false;
    in_ = make(static_cast<RtMidi::Api>(api_));
    if (!in_) return false;
    try {
        // RtMidi registers the port without testing that its client reached a server; the
        // count does test it.
        if (static_cast<int>(in_->getPortCount()) <= device) {
            in_.reset();
            return false;
        }
        // The watch comes first, so that a server lost while the port opens is heard too.
        if (api_ == RtMidi::UNIX_JACK && !(watch_ = ServerWatch::open(*this))) {
            in_.reset();
            return false;
        }
        in_->openPort(static_cast<unsigned>(device), "Lumivex in");
        // SysEx and timing messages are taken, and dropped in arrived() unless someone listens
        // (switching RtMidi's filter while its thread runs would race with it).
        in_->ignoreTypes(false, false, true);
        in_->setCallback(&RtMidiInput::arrived, this);
    } catch (const RtMidiError&) {
        close();
        return false;
    }
    if (!in_->isPortOpen()) {
        close();
        return false;
    }
    receiver_ = std::move(receiver);
    return true;
}

void RtMidiInput::reset() {
    started_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    timingQueue_.clear();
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
    // Once the watch is closed JACK calls it no more, and a loss it heard went with the device.
    watch_.reset();
    serverGone_ = false;
    receiver_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    timingQueue_.clear();
}

namespace {
// MIDI timecode, SysEx and clock pulses: RtMidi's filter used to keep them out, so they reach
// only the timing receiver. Start, Continue and Stop went to the short-message receiver, and
// still do, besides reaching the timing receiver.
bool timingOnly(unsigned char status) { return status == 0xF0 || status == 0xF1 || status == 0xF8; }
bool transport(unsigned char status) { return status == 0xFA || status == 0xFB || status == 0xFC; }
int64_t steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void RtMidiInput::setTimingReceiver(TimingReceiver receiver) {
    const bool wanted = static_cast<bool>(receiver);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timing_ = std::move(receiver);
        timingWanted_ = wanted;
        if (!wanted) timingQueue_.clear();
    }
}

void RtMidiInput::arrived(double, std::vector<unsigned char>* message, void* self) {
    auto* me = static_cast<RtMidiInput*>(self);
    if (!me->started_ || !message || message->empty()) return;
    const unsigned char status = (*message)[0];
    if ((timingOnly(status) || transport(status)) && me->timingWanted_ &&
        message->size() <= kMaxTimingBytes) {
        Timed t{std::vector<uint8_t>(message->begin(), message->end()), steadyMicroseconds()};
        std::lock_guard<std::mutex> lock(me->mutex_);
        // A flood the window thread cannot take is cut, not kept without bound.
        if (me->timingQueue_.size() >= 4096) me->timingQueue_.pop_front();
        me->timingQueue_.push_back(std::move(t));
        me->pending_ = true;
        me->wake();
    }
    if (timingOnly(status)) return;
    if (message->size() > 3) return;
    uint32_t packed = 0;
    for (size_t i = 0; i < message->size(); ++i)
        packed |= static_cast<uint32_t>((*message)[i]) << (8 * i);
    if (me->onArrival) me->onArrival(packed);
    std::lock_guard<std::mutex> lock(me->mutex_);
    me->queue_.push_back(packed);
    me->pending_ = true;
    me->wake();
}

void RtMidiInput::wake() {
    if (auto* w = wake_.load()) w();
}

void RtMidiInput::deliverQueued() {
    if (!pending_) return;
    std::deque<uint32_t> batch;
    std::deque<Timed> timed;
    TimingReceiver timing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(queue_);
        timed.swap(timingQueue_);
        timing = timing_;
        pending_ = false;
    }
    // Timing first: its receiver only decodes and never processes events, so that the
    // messages reach it in the order they came.
    for (const Timed& t : timed)
        if (started_ && timing) timing(t.bytes.data(), t.bytes.size(), t.atUs);
    // What arrived before the loss is still handled; a handler may process events, and so
    // come back here, which the exchange keeps from telling the loss twice.
    for (uint32_t m : batch)
        if (started_ && receiver_) receiver_(m);
    if (serverGone_.exchange(false)) serviceLost();
}

void RtMidiInput::serviceLost() {
    close();
    // The device list's connection went with the server; the next open makes a new one.
    probe_.reset();
    if (!onLost) throw OperatorError(kServerLost);
    onLost(kServerLost);
}

}  // namespace lumivex
