#pragma once
// The output's naps on Linux: clock_nanosleep on the monotonic clock to an absolute time (a
// signal that interrupts it does not lengthen it), with the calling thread's timer slack set to
// 1 ns at its first nap (the usual slack of 50 us would make every nap end that much later) and
// the scheduler's shortest time slice asked for.
// Real-time scheduling on Linux: SCHED_FIFO for the calling thread at a modest priority, held
// within the user's RLIMIT_RTPRIO (a privileged process may go beyond it), and the pages the
// program already uses locked in memory, so that output does not wait for the disk. leave()
// restores the thread's earlier policy and unlocks the memory.
#include <sched.h>

#include <cstdint>
#include <string>

#include "platform/Napper.h"
#include "platform/RealTime.h"

namespace lumivex {

// Sleeps the calling thread for ns nanoseconds; returns how long it slept. The first nap of a
// thread also asks the scheduler for its shortest time slice, kNapSliceNs.
std::int64_t napOnMonotonicClock(std::int64_t ns);
constexpr std::uint64_t kNapSliceNs = 100'000;

class LinuxNapper final : public Napper {
public:
    std::int64_t nap(std::int64_t ns) override { return napOnMonotonicClock(ns); }
};

class LinuxRealTime final : public RealTime {
public:
    // The priority asked for: above every ordinary process, below the kernel's own real-time
    // threads and the audio servers that use the upper half of the range.
    static constexpr int kPriority = 20;

    bool enter() override;
    void leave() override;
    std::string refusal() const override { return refusal_; }
    std::string granted() const override { return granted_; }
    std::int64_t nap(std::int64_t ns) override { return napOnMonotonicClock(ns); }
    ~LinuxRealTime() override { leave(); }

private:
    bool entered_ = false;
    bool locked_ = false;
    int oldPolicy_ = SCHED_OTHER;
    sched_param oldParam_{};
    std::string refusal_, granted_;
};

}  // namespace lumivex
