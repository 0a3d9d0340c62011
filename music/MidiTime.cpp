#include "music/MidiTime.h"

#include <algorithm>
#include <cstdio>

#include "platform/Numbers.h"

namespace lumivex {

namespace {
// Frames in ten minutes of drop-frame timecode, and in each of its minutes but the first.
constexpr int64_t kDropTenMinutes = 17982;
constexpr int64_t kDropMinute = 1798;

// num / den rounded half to even, for den > 0.
int64_t divideHalfEven(int64_t num, int64_t den) {
    int64_t q = num / den, r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    if (2 * r > den || (2 * r == den && q % 2 != 0)) ++q;
    return q;
}
}  // namespace

int nominalFps(FrameRate rate) {
    switch (rate) {
        case FrameRate::Fps24:
            return 24;
        case FrameRate::Fps25:
            return 25;
        case FrameRate::Fps2997Drop:
        case FrameRate::Fps30:
            return 30;
    }
    return 25;
}

const char* frameRateName(FrameRate rate) {
    switch (rate) {
        case FrameRate::Fps24:
            return "24 fps";
        case FrameRate::Fps25:
            return "25 fps";
        case FrameRate::Fps2997Drop:
            return "29.97 fps drop";
        case FrameRate::Fps30:
            return "30 fps";
    }
    return "25 fps";
}

bool validTimecode(const Timecode& tc) {
    if (tc.hours < 0 || tc.hours > 23 || tc.minutes < 0 || tc.minutes > 59 || tc.seconds < 0 ||
        tc.seconds > 59 || tc.frames < 0 || tc.frames >= nominalFps(tc.rate))
        return false;
    if (tc.rate == FrameRate::Fps2997Drop && tc.seconds == 0 && tc.frames < 2 &&
        tc.minutes % 10 != 0)
        return false;
    return true;
}

int64_t frameNumber(const Timecode& tc) {
    const int64_t fps = nominalFps(tc.rate);
    const int64_t totalMinutes = 60 * int64_t{tc.hours} + tc.minutes;
    int64_t n = (totalMinutes * 60 + tc.seconds) * fps + tc.frames;
    if (tc.rate == FrameRate::Fps2997Drop) n -= 2 * (totalMinutes - totalMinutes / 10);
    return n;
}

Timecode timecodeOfFrame(int64_t frame, FrameRate rate) {
    if (frame < 0) frame = 0;
    const int64_t fps = nominalFps(rate);
    if (rate == FrameRate::Fps2997Drop) {
        const int64_t tens = frame / kDropTenMinutes, rest = frame % kDropTenMinutes;
        frame += 18 * tens + (rest >= 2 ? 2 * ((rest - 2) / kDropMinute) : 0);
    }
    Timecode tc;
    tc.rate = rate;
    tc.frames = static_cast<int>(frame % fps);
    const int64_t secs = frame / fps;
    tc.seconds = static_cast<int>(secs % 60);
    tc.minutes = static_cast<int>((secs / 60) % 60);
    tc.hours = static_cast<int>((secs / 3600) % 24);
    return tc;
}

int64_t quarterFramesToMs(int64_t quarterFrames, FrameRate rate) {
    if (rate == FrameRate::Fps2997Drop) return divideHalfEven(quarterFrames * 1001, 4 * 30);
    return divideHalfEven(quarterFrames * 1000, 4 * int64_t{nominalFps(rate)});
}

std::string formatTimecode(const Timecode& tc) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", tc.hours % 100, tc.minutes % 100,
                  tc.seconds % 100, tc.rate == FrameRate::Fps2997Drop ? ';' : ':', tc.frames % 100);
    return text;
}

void MtcDecoder::reset() {
    have_ = 0;
    nextPiece_ = 0;
    locked_ = false;
}

std::optional<MtcDecoder::Position> MtcDecoder::quarterFrame(uint8_t data) {
    const int piece = (data >> 4) & 7;
    const uint8_t value = data & 0x0F;
    if (piece != nextPiece_ || (piece != 0 && have_ == 0)) {
        // A piece missing or out of order (or timecode running backwards): the run is broken,
        // and only a new whole run gives a position again.
        locked_ = false;
        have_ = 0;
        nextPiece_ = 0;
        if (piece != 0) return std::nullopt;
    }
    if (piece == 0) have_ = 0;
    nibbles_[static_cast<size_t>(piece)] = value;
    ++have_;
    nextPiece_ = (piece + 1) % 8;
    if (locked_) ++position_;
    if (piece != 7) {
        if (!locked_) return std::nullopt;
        return Position{position_, rate_, false};
    }
    // The whole label of the frame in which piece 0 came.
    Timecode tc;
    tc.frames = nibbles_[0] | (nibbles_[1] & 0x1) << 4;
    tc.seconds = nibbles_[2] | (nibbles_[3] & 0x3) << 4;
    tc.minutes = nibbles_[4] | (nibbles_[5] & 0x3) << 4;
    tc.hours = nibbles_[6] | (nibbles_[7] & 0x1) << 4;
    tc.rate = static_cast<FrameRate>((nibbles_[7] >> 1) & 0x3);
    have_ = 0;
    if (!validTimecode(tc)) {
        locked_ = false;
        return std::nullopt;
    }
    // Piece 7 comes seven quarter frames after the labelled frame began.
    const int64_t now = frameNumber(tc) * 4 + 7;
    const bool jump = !locked_ || tc.rate != rate_ || now - position_ > kLocateTolerance ||
                      position_ - now > kLocateTolerance;
    position_ = now;
    rate_ = tc.rate;
    locked_ = true;
    return Position{position_, rate_, jump};
}

std::optional<MtcDecoder::Position> MtcDecoder::sysex(const uint8_t* bytes, size_t n) {
    if (!bytes || n != 10 || bytes[0] != 0xF0 || bytes[1] != 0x7F || bytes[3] != 0x01 ||
        bytes[4] != 0x01 || bytes[9] != 0xF7)
        return std::nullopt;
    for (size_t i = 5; i < 9; ++i)
        if (bytes[i] & 0x80) return std::nullopt;
    Timecode tc;
    tc.rate = static_cast<FrameRate>((bytes[5] >> 5) & 0x3);
    tc.hours = bytes[5] & 0x1F;
    tc.minutes = bytes[6] & 0x3F;
    tc.seconds = bytes[7] & 0x3F;
    tc.frames = bytes[8] & 0x1F;
    if (!validTimecode(tc)) return std::nullopt;
    // A full frame is sent where the sender stands (located, or shuttling): running timecode
    // follows with quarter frames, whose first whole run locks on again.
    have_ = 0;
    nextPiece_ = 0;
    locked_ = false;
    position_ = frameNumber(tc) * 4;
    rate_ = tc.rate;
    return Position{position_, rate_, true};
}

void MidiClockTempo::message(uint8_t status, int64_t atUs) {
    switch (status) {
        case 0xFA:  // Start: from the top of the song
            playing_ = true;
            pulses_ = 0;
            count_ = 0;
            return;
        case 0xFB:  // Continue
            playing_ = true;
            count_ = 0;
            return;
        case 0xFC:  // Stop: the tempo stays as it was
            playing_ = false;
            return;
        case 0xF8:
            break;
        default:
            return;
    }
    ++pulses_;
    if (count_ > 0 && (atUs - times_[last()] > kGapUs || atUs < times_[last()])) count_ = 0;
    times_[head_] = atUs;
    head_ = (head_ + 1) % kSlots;
    if (count_ < static_cast<int>(kSlots)) ++count_;
    if (count_ < 2) return;
    // Least squares: pulse number i against its time, relative to the oldest pulse held.
    const size_t first = (head_ + kSlots - static_cast<size_t>(count_)) % kSlots;
    const double n = count_;
    const double meanI = (n - 1) / 2;
    double meanT = 0;
    for (int i = 0; i < count_; ++i)
        meanT +=
            static_cast<double>(times_[(first + static_cast<size_t>(i)) % kSlots] - times_[first]);
    meanT /= n;
    double num = 0, den = 0;
    for (int i = 0; i < count_; ++i) {
        const double t =
            static_cast<double>(times_[(first + static_cast<size_t>(i)) % kSlots] - times_[first]);
        num += (i - meanI) * (t - meanT);
        den += (i - meanI) * (i - meanI);
    }
    const double pulseUs = num / den;
    if (pulseUs <= 0) return;
    bpm_ = 60e6 / (pulseUs * kPulsesPerBeat);
}

void TapTempo::tap(int64_t atMs) {
    if (count_ > 0 && (atMs - taps_[static_cast<size_t>(count_ - 1)] > kRestartMs ||
                       atMs <= taps_[static_cast<size_t>(count_ - 1)]))
        count_ = 0;
    if (count_ == static_cast<int>(taps_.size())) {
        std::rotate(taps_.begin(), taps_.begin() + 1, taps_.end());
        --count_;
    }
    taps_[static_cast<size_t>(count_++)] = atMs;
    if (count_ < 2) return;
    const int64_t span = taps_[static_cast<size_t>(count_ - 1)] - taps_[0];
    bpm_ = 60000.0 * (count_ - 1) / static_cast<double>(span);
}

std::optional<MtcDecoder::Position> ltcPosition(const Timecode& label, bool dropFrame,
                                                double samplesPerFrame, int sampleRate) {
    if (samplesPerFrame <= 0 || sampleRate <= 0) return std::nullopt;
    const double fps = sampleRate / samplesPerFrame;
    Timecode tc = label;
    if (dropFrame)
        tc.rate = FrameRate::Fps2997Drop;
    else if (fps < 24.5)
        tc.rate = FrameRate::Fps24;
    else if (fps < 27.5)
        tc.rate = FrameRate::Fps25;
    else
        tc.rate = FrameRate::Fps30;
    if (!validTimecode(tc)) return std::nullopt;
    return MtcDecoder::Position{frameNumber(tc) * 4 + 4, tc.rate, false};
}

int bpmForCounter(double bpm) {
    const long long b = roundHalfEven(bpm);
    return static_cast<int>(std::clamp<long long>(b, 1, 155));
}

}  // namespace lumivex
