#include "output/net/LastWord.h"

#include <time.h>

namespace lumivex {

bool LastWord::say(const std::uint8_t* last, std::size_t size, const std::uint8_t* then,
                   std::size_t thenSize, int waitMs) {
    // A send under way on the streamer's thread ends within a system call: wait for it, but
    // not for ever (the thread may be the one that crashed, inside the handler now).
    int seen = kIdle;
    for (int tries = 0; !state_.compare_exchange_strong(seen, kTaken, std::memory_order_acq_rel);
         ++tries) {
        if (seen == kTaken || seen == kSaid) return false;
        if (tries >= waitMs * 10) {
            state_.store(kTaken, std::memory_order_release);
            break;
        }
        const timespec nap{0, 100000};
        nanosleep(&nap, nullptr);
        seen = kIdle;
    }
    const Writer write = writer_.load(std::memory_order_acquire);
    const int handle = handle_.load(std::memory_order_acquire);
    if (!write || handle < 0) return false;
    // The rest of the command under way, as zeros, from a buffer that needs no allocation.
    static const std::uint8_t zeros[4096] = {};
    std::size_t rest = rest_.load(std::memory_order_relaxed);
    while (rest > 0) {
        const std::size_t n = rest < sizeof zeros ? rest : sizeof zeros;
        if (!write(handle, zeros, n, waitMs)) return false;
        rest -= n;
    }
    bool said = size == 0 || write(handle, last, size, waitMs);
    if (said && thenSize > 0) said = write(handle, then, thenSize, waitMs);
    state_.store(kSaid, std::memory_order_release);
    return said;
}

}  // namespace lumivex
