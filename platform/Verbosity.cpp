#include "platform/Verbosity.h"

#include <atomic>

namespace lumivex {

namespace {
// Read on the MIDI service's threads too.
std::atomic<bool> verboseOn{false};
}  // namespace

bool verbose() { return verboseOn.load(std::memory_order_relaxed); }

void setVerbose(bool on) { verboseOn.store(on, std::memory_order_relaxed); }

}  // namespace lumivex
