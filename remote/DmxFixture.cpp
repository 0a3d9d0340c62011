/*
 * Keeps the last accepted level of each channel and reports only those that change; they start at
 * -1, so the first frame reports every channel it reaches. Each frame also clears a loss, after
 * which lossDue() or terminate() can report one again.
 */
#include "remote/DmxFixture.h"

#include <algorithm>
#include <cstdlib>

namespace lumivex {

// The division is floored first so that negative numbers follow the same rule: 5/2 gives 2, 7/2
// gives 4 and -5/2 gives -2.
int64_t roundHalfEven(int64_t num, int64_t den) {
    int64_t q = num / den, r = num % den;
    if (r < 0) r += den, --q;  // floor division
    if (2 * r > den || (2 * r == den && q % 2 != 0)) ++q;
    return q;
}

// With 100 held, 101 leaves it at 100 and 102 replaces it; 0 and 255 pass at once, so a fader can
// always reach its ends.
int DmxFixture::deadband(int held, int raw) {
    if (held < 0 || raw == 0 || raw == 255) return raw;
    return std::abs(raw - held) >= 2 ? raw : held;
}

int DmxFixture::gain(int level) { return static_cast<int>(roundHalfEven(level * 100, 255)); }
int DmxFixture::pointRate(int level) {
    return std::max(1, static_cast<int>(roundHalfEven(level * 2000, 255)));
}
int DmxFixture::rotationSpeed(int level) {
    return 1 + static_cast<int>(roundHalfEven((level - 1) * 32, 254));
}
int DmxFixture::pumping(int level) { return static_cast<int>(roundHalfEven(level * 30, 255)); }
// Level 1 gives -255, 128 gives 0 and 255 gives 255; the clamp matters for level 0, which would
// come to -257.
int DmxFixture::offset(int level) {
    return std::clamp(static_cast<int>(roundHalfEven((level - 128) * 255, 127)), -255, 255);
}
int DmxFixture::size(int level) {
    return std::max(1, static_cast<int>(roundHalfEven(level * 100, 128)));
}
int DmxFixture::rotation(int level) { return level < 85 ? 0 : level < 170 ? 1 : 2; }
// Seven ranges of 36 levels each for the codes 2, 4 ... 14 in their order; white takes the rest.
int DmxFixture::colour(int level) {
    if (level <= 0) return 0;
    return 2 * (1 + std::min(6, (level - 1) / 36));
}

std::vector<DmxFixture::Channel> DmxFixture::frame(const std::vector<uint8_t>& slots,
                                                   int64_t nowMs) {
    everReceived_ = true;
    lost_ = false;
    lastFrameMs_ = nowMs;
    std::vector<Channel> changed;
    for (int c = 0; c < kChannels; ++c) {
        const std::size_t slot = static_cast<std::size_t>(settings_.address - 1 + c);
        // A fixture near the end of the universe loses its last channels: from address 505, 512
        // slots reach only the first eight.
        if (slot >= slots.size()) break;
        const int raw = slots[slot];
        const int now = c == Show ? raw : deadband(held_[c], raw);
        if (now != held_[c]) {
            held_[c] = now;
            changed.push_back(static_cast<Channel>(c));
        }
    }
    return changed;
}

bool DmxFixture::lossDue(int64_t nowMs) {
    if (!everReceived_ || lost_ || nowMs - lastFrameMs_ < settings_.lossMs) return false;
    lost_ = true;
    return true;
}

bool DmxFixture::terminate() {
    if (!everReceived_ || lost_) return false;
    lost_ = true;
    return true;
}

}  // namespace lumivex
