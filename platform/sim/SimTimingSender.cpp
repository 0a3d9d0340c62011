/*
 * Numbers the messages of a run and works out each one's due time from the start of the run;
 * tick() sends those that have fallen due and counts on. mtcRun and clockRun set the start, reset
 * the count and switch the timer on. Timecode and clock share that timer, and tick() switches it
 * off once neither runs.
 */
#include "platform/sim/SimTimingSender.h"

#include <cmath>
#include <cstdio>

namespace lumivex {

bool SimTimingSender::parseLabel(const std::string& text, Label& out) {
    char sep = 0;
    int h = 0, m = 0, s = 0, f = 0;
    // All five fields must be there, and out is written only after the range check, so a refused
    // text leaves it as it was.
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c%2d", &h, &m, &s, &sep, &f) != 5) return false;
    if ((sep != ':' && sep != ';') || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 ||
        f < 0 || f > 29)
        return false;
    out = {h, m, s, f};
    return true;
}

int SimTimingSender::parseRate(const std::string& text) {
    if (text == "24") return 0;
    if (text == "25") return 1;
    if (text == "29.97") return 2;
    if (text == "30") return 3;
    return -1;
}

// Worked out from k each time instead of added up, so that rounding down does not build up over a
// run. At 25 fps quarter frame 1 is due 10 ms after the start and quarter frame 100 exactly one
// second after it.
int64_t SimTimingSender::quarterAt(int64_t k) const {
    // A quarter frame lasts 1 / (4 fps) s; 29.97 drop frame runs 30 frames in 1001 ms.
    const int64_t perFrameNum = rateCode_ == 2 ? 1001000000LL : 1000000000LL;
    const int64_t perFrameDen = rateCode_ == 2 ? 30000 : fps();
    return mtcStartNs_ + k * perFrameNum / (4 * perFrameDen);
}

// Steps one frame at a time, so that a carry between two frames is not missed. In drop frame, two
// frames on from 00:00:59;28 the label is 00:01:00;02.
void SimTimingSender::advanceFrames(int n) {
    for (int i = 0; i < n; ++i) {
        if (++label_.frames < fps()) continue;
        label_.frames = 0;
        if (++label_.seconds < 60) continue;
        label_.seconds = 0;
        if (++label_.minutes == 60) {
            label_.minutes = 0;
            label_.hours = (label_.hours + 1) % 24;
        }
        // Drop frame skips frames 0 and 1 at the start of each minute but every tenth.
        if (rateCode_ == 2 && label_.minutes % 10 != 0) label_.frames = 2;
    }
}

void SimTimingSender::mtcRun(Label from, int rateCode) {
    label_ = from;
    rateCode_ = rateCode;
    mtcRunning_ = true;
    mtcStartNs_ = clock_.ns();
    quarter_ = 0;
    timer.setActive(true);
}

void SimTimingSender::mtcStop() { mtcRunning_ = false; }

// The rate code shares a byte with the hours: rate 1 at 10 hours gives 0x2A. Running timecode
// restarts at the first piece of the new label; stopped timecode stays stopped.
void SimTimingSender::mtcLocate(Label at, int rateCode) {
    const uint8_t fullFrame[10] = {0xF0,
                                   0x7F,
                                   0x7F,
                                   0x01,
                                   0x01,
                                   static_cast<uint8_t>((rateCode << 5) | at.hours),
                                   static_cast<uint8_t>(at.minutes),
                                   static_cast<uint8_t>(at.seconds),
                                   static_cast<uint8_t>(at.frames),
                                   0xF7};
    send(fullFrame, sizeof fullFrame, clock_.ns());
    if (mtcRunning_) mtcRun(at, rateCode);
}

void SimTimingSender::clockRun(double bpm, bool fromStart) {
    const uint8_t status = fromStart ? 0xFA : 0xFB;
    send(&status, 1, clock_.ns());
    // A tempo of 0 or less sends the status byte alone and no pulses. At 120 bpm a pulse is due
    // about every 20.83 ms.
    clockRunning_ = bpm > 0;
    clockStartNs_ = clock_.ns();
    pulseNs_ = bpm > 0 ? 60e9 / (bpm * 24) : 0;
    pulse_ = 0;
    timer.setActive(true);
}

void SimTimingSender::clockStop(bool sendStop) {
    clockRunning_ = false;
    if (sendStop) {
        const uint8_t status = 0xFC;
        send(&status, 1, clock_.ns());
    }
}

// The input drops what arrives before it is started, and the result is not looked at: the run
// counts on regardless.
void SimTimingSender::send(const uint8_t* bytes, size_t n, int64_t atNs) {
    midi_.injectTiming(bytes, n, atNs / 1000);
}

void SimTimingSender::tick() {
    const int64_t now = clock_.ns();
    while (mtcRunning_ && quarterAt(quarter_) <= now) {
        const int piece = static_cast<int>(quarter_ % 8);
        // Eight quarter frames last two frames, so the label moves on by two, and only before
        // piece 0: all eight pieces must spell the same label.
        if (piece == 0 && quarter_ > 0) advanceFrames(2);
        int value = 0;
        switch (piece) {
            case 0:
                value = label_.frames & 0xF;
                break;
            case 1:
                value = label_.frames >> 4;
                break;
            case 2:
                value = label_.seconds & 0xF;
                break;
            case 3:
                value = label_.seconds >> 4;
                break;
            case 4:
                value = label_.minutes & 0xF;
                break;
            case 5:
                value = label_.minutes >> 4;
                break;
            case 6:
                value = label_.hours & 0xF;
                break;
            default:
                // The last piece holds the fifth bit of the hours and, above it, the rate code: 17
                // hours at rate 3 give 1 | 6 = 7.
                value = ((label_.hours >> 4) & 1) | (rateCode_ << 1);
                break;
        }
        const uint8_t message[2] = {0xF1, static_cast<uint8_t>((piece << 4) | value)};
        send(message, 2, quarterAt(quarter_));
        ++quarter_;
    }
    while (clockRunning_) {
        // The first pulse comes one interval after the start, hence the + 1; rounding the whole
        // product keeps fractions of a nanosecond from adding up.
        const auto at =
            clockStartNs_ +
            static_cast<int64_t>(std::llround(pulseNs_ * static_cast<double>(pulse_ + 1)));
        if (at > now) break;
        const uint8_t pulse = 0xF8;
        send(&pulse, 1, at);
        ++pulse_;
    }
    if (!mtcRunning_ && !clockRunning_) timer.setActive(false);
}

}  // namespace lumivex
