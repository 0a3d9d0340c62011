/*
 * Keeps the place in a song as a stored position plus the time since play began, so nothing has to
 * run between calls; the end of the song is noticed when a method next asks.
 */
#include "platform/sim/SimMediaPlayer.h"

#include <algorithm>

#include "platform/Errors.h"

namespace lumivex {

void SimMediaPlayer::requireOpen() const {
    if (!open_) throw OperatorError("No MCI device open.");
}

void SimMediaPlayer::open() {
    auto len = probe_ ? probe_(file_) : std::nullopt;
    if (!len) {
        open_ = false;
        throw OperatorError("Cannot open the song " + file_);
    }
    open_ = true;
    length_ = *len;
    pos_ = 0;
    mode_ = Mode::Stopped;
}

// Ends the play once the song has run out: with pos_ 1000, length_ 5000 and 4000 ms played, pos_
// becomes 5000 and the mode Stopped.
void SimMediaPlayer::settle() {
    if (mode_ != Mode::Playing) return;
    const int64_t p = pos_ + (nowMs_() - playStart_);
    if (p >= length_) {
        pos_ = length_;
        mode_ = Mode::Stopped;
    }
}

int64_t SimMediaPlayer::position() {
    if (!open_) return 0;
    settle();
    if (mode_ == Mode::Playing) return pos_ + (nowMs_() - playStart_);
    return pos_;
}

int64_t SimMediaPlayer::length() { return open_ ? length_ : 0; }

MediaPlayer::Mode SimMediaPlayer::mode() {
    settle();
    return mode_;
}

void SimMediaPlayer::play() {
    requireOpen();
    settle();
    if (mode_ == Mode::Playing) return;
    // At the very end the song starts over; otherwise the next settle() would stop it at once.
    if (pos_ >= length_) pos_ = 0;
    playStart_ = nowMs_();
    mode_ = Mode::Playing;
}

void SimMediaPlayer::stop() {
    requireOpen();
    // position() adds the played time only in Playing mode, so it must be read before the mode
    // changes.
    pos_ = position();
    mode_ = Mode::Stopped;
}

void SimMediaPlayer::pause() {
    requireOpen();
    settle();
    if (mode_ == Mode::Playing) {
        pos_ = position();
        mode_ = Mode::Paused;
    } else if (mode_ == Mode::Paused) {
        // pos_ still holds the place of the pause, so only the start time is renewed.
        playStart_ = nowMs_();
        mode_ = Mode::Playing;
    }
}

void SimMediaPlayer::seek(int64_t ms) {
    requireOpen();
    if (ms < 0 || ms > length_) return;
    pos_ = ms;
    mode_ = Mode::Stopped;
}

}  // namespace lumivex
