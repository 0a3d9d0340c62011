#pragma once
// Real-time scheduling on Linux: SCHED_FIFO for the calling thread at a modest priority, held
// within the user's RLIMIT_RTPRIO (a privileged process may go beyond it), and the pages the
// program already uses locked in memory, so that output does not wait for the disk. leave()
// restores the thread's earlier policy and unlocks the memory.
#include <sched.h>

#include <string>

#include "platform/RealTime.h"

namespace lumivex {

class LinuxRealTime final : public RealTime {
public:
    // The priority asked for: above every ordinary process, below the kernel's own real-time
    // threads and the audio servers that use the upper half of the range.
    static constexpr int kPriority = 20;

    bool enter() override;
    void leave() override;
    std::string refusal() const override { return refusal_; }
    std::string granted() const override { return granted_; }
    std::int64_t nap(std::int64_t ns) override;
    ~LinuxRealTime() override { leave(); }

private:
    bool entered_ = false;
    bool locked_ = false;
    int oldPolicy_ = SCHED_OTHER;
    sched_param oldParam_{};
    std::string refusal_, granted_;
};

}  // namespace lumivex
