#pragma once
// Whether the program has been asked to end from outside (an exit signal). The signal handler
// sets it; an open dialog or message box then closes as if cancelled and none opens any more,
// so that the window thread comes back to its event loop, where the end is taken. Lock-free:
// safe to set from a signal handler.
#include <atomic>

namespace lumivex {

namespace detail {
inline std::atomic<bool> endRequested{false};
}  // namespace detail

inline void requestEnd() { detail::endRequested.store(true, std::memory_order_release); }
inline bool endRequested() { return detail::endRequested.load(std::memory_order_acquire); }

}  // namespace lumivex
