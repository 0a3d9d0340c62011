/*
 * Turns the sound on a JACK input port into timecode in two stages. JACK runs process on its own
 * thread, where libltc decodes the samples and the frames go into a queue guarded by mutex_.
 * deliverQueued later copies that queue out and hands the frames to the receiver. A server
 * shutdown only sets gone_ and calls the wake function; the client itself is closed by the next
 * deliverQueued.
 */
#include "platform/linux/JackLtcInput.h"

#include <ltc.h>

namespace lumivex {

JackLtcInput::~JackLtcInput() { close(); }

std::string JackLtcInput::portName() const { return std::string(kClientName) + ":" + kPortName; }

bool JackLtcInput::open(Receiver receiver, std::string& why) {
    close();
    jack_status_t status{};
    client_ = jack_client_open(kClientName, JackNoStartServer, &status);
    if (!client_) {
        why = "LTC needs a JACK server, and none runs.";
        return false;
    }
    port_ = jack_port_register(client_, kPortName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    sampleRate_ = static_cast<int>(jack_get_sample_rate(client_));
    // The decoder adapts to the rate it hears; it starts from 25 frames a second.
    decoder_ = ltc_decoder_create(sampleRate_ / 25, 32);
    // Both results are tested together because close copes with either one being null.
    if (!port_ || !decoder_) {
        why = "The LTC input port could not be made.";
        close();
        return false;
    }
    // Everything process reads must be in place before jack_activate, since JACK may call it from
    // then on.
    receiver_ = std::move(receiver);
    gone_ = false;
    jack_set_process_callback(client_, &JackLtcInput::process, this);
    jack_on_shutdown(client_, &JackLtcInput::shutDown, this);
    if (jack_activate(client_) != 0) {
        why = "The JACK server did not take the LTC input.";
        close();
        return false;
    }
    return true;
}

void JackLtcInput::close() {
    if (client_) {
        // After a shutdown the client is gone with its server; closing it is still required.
        if (!gone_) jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
        port_ = nullptr;
    }
    // Freed after the client is closed, because process uses the decoder for as long as the client
    // is active.
    if (decoder_) {
        ltc_decoder_free(decoder_);
        decoder_ = nullptr;
    }
    position_ = 0;
    receiver_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    queued_ = 0;
}

int JackLtcInput::process(jack_nframes_t n, void* self) {
    auto* me = static_cast<JackLtcInput*>(self);
    auto* samples = static_cast<float*>(jack_port_get_buffer(me->port_, n));
    if (!samples) return 0;
    ltc_decoder_write_float(me->decoder_, samples, n, me->position_);
    me->position_ += n;
    LTCFrameExt frame;
    bool queued = false;
    while (ltc_decoder_read(me->decoder_, &frame)) {
        SMPTETimecode tc;
        ltc_frame_to_time(&tc, &frame.ltc, 0);
        Frame f;
        f.hours = tc.hours;
        f.minutes = tc.mins;
        f.seconds = tc.secs;
        f.frames = tc.frame;
        f.dropFrame = frame.ltc.dfbit != 0;
        // Both offsets are inclusive, hence the 1: at 48000 Hz and 25 frames a second, offsets 0
        // to 1919 give 1920 samples.
        f.samplesPerFrame = static_cast<double>(frame.off_end - frame.off_start + 1);
        f.sampleRate = me->sampleRate_;
        // The real-time thread never waits: a frame that finds the queue busy is dropped.
        std::unique_lock<std::mutex> lock(me->mutex_, std::try_to_lock);
        if (lock.owns_lock() && me->queued_ < me->queue_.size()) {
            me->queue_[me->queued_++] = f;
            queued = true;
        }
    }
    if (queued)
        if (auto* w = me->wake_.load()) w();
    return 0;
}

void JackLtcInput::shutDown(void* self) {
    auto* me = static_cast<JackLtcInput*>(self);
    me->gone_ = true;
    if (auto* w = me->wake_.load()) w();
}

void JackLtcInput::deliverQueued() {
    if (!client_) return;
    std::array<Frame, 64> batch;
    size_t n = 0;
    {
        // The lock covers only the copy, so a slow receiver does not make process drop frames.
        std::lock_guard<std::mutex> lock(mutex_);
        n = queued_;
        for (size_t i = 0; i < n; ++i) batch[i] = queue_[i];
        queued_ = 0;
    }
    for (size_t i = 0; i < n; ++i)
        if (receiver_) receiver_(batch[i]);
    // Tested after delivery, so frames queued before the shutdown still arrive. gone_ stays true
    // during close, which then skips the deactivation.
    if (gone_) {
        close();
        gone_ = false;
    }
}

}  // namespace lumivex
