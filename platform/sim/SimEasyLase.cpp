/*
 * A frame is played by working out the time it ends: the status call reports busy until the clock
 * reaches that time, and a stop clears it at once.
 */
#include "platform/sim/SimEasyLase.h"

namespace lumivex {

int SimEasyLase::EasyLaseGetStatus(int* card) {
    if (!card || *card < 0 || *card >= cards_) return 0;
    return nowNs_() >= busyUntilNs_ ? 1 : 0;
}

void SimEasyLase::EasyLaseWriteFrame(int* card, const uint8_t* buffer, int32_t bytes,
                                     uint16_t rate) {
    if (!card || *card < 0 || *card >= cards_ || bytes < 0) return;
    // A point takes 8 bytes, so 4000 bytes at rate 500 keep the converter busy for one second. A
    // rate of 0 counts as 1, which avoids a division by zero.
    const int64_t points = bytes / 8;
    const int64_t r = rate > 0 ? rate : 1;
    busyUntilNs_ = nowNs_() + points * 1000000000LL / r;
    last_.assign(buffer, buffer + bytes);
    ++frames_;
    for (auto& o : observers_)
        if (o.frame) o.frame(buffer, bytes, rate);
}

void SimEasyLase::EasyLaseWriteTTL(int* card, uint16_t* ttl) {
    if (!card || !ttl || *card < 0 || *card >= cards_) return;
    ttl_ = *ttl;
    for (auto& o : observers_)
        if (o.ttl) o.ttl(*ttl);
}

void SimEasyLase::EasyLaseStop(int32_t* card) {
    if (!card) return;
    busyUntilNs_ = 0;
    for (auto& o : observers_)
        if (o.stop) o.stop();
}

}  // namespace lumivex
