#include "platform/linux/RealTime.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumivex {

bool LinuxRealTime::enter() {
    if (entered_) return true;
    refusal_.clear();
    // The output loop waits for each point's time without sleeping: on a machine with a single
    // processor a real-time thread doing that would leave almost nothing to everything else.
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2) {
        refusal_ =
            "Real-time scheduling not used: this machine has one processor, which output would "
            "take from everything else.";
        return false;
    }
    rlimit limit{};
    int priority = kPriority;
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur > 0)
        priority = std::min<int>(priority, static_cast<int>(limit.rlim_cur));
    priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO),
                          sched_get_priority_max(SCHED_FIFO));
    // Without a limit granted to the user only a privileged process gets it; try anyway.
    const int policy = sched_getscheduler(0);
    sched_param old{};
    if (policy < 0 || sched_getparam(0, &old) != 0) {
        refusal_ = std::string("Real-time scheduling not used: ") + std::strerror(errno) + ".";
        return false;
    }
    sched_param param{};
    param.sched_priority = priority;
    // Threads the toolkit or the media player start meanwhile keep ordinary scheduling.
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) {
        const int error = errno;
        refusal_ = "Real-time scheduling refused (" + std::string(std::strerror(error)) +
                   (error == EPERM ? "; allow it with a real-time priority limit (RLIMIT_RTPRIO, "
                                     "\"rtprio\" in limits.conf) of at least 1"
                                   : "") +
                   "): output runs at normal priority and may lose points on a busy machine.";
        return false;
    }
    oldPolicy_ = policy;
    oldParam_ = old;
    entered_ = true;
    // The pages of the mappings in use stay in memory once touched. Later mappings are not
    // locked, so that locking never makes a later allocation fail under a memory lock limit.
    locked_ = mlockall(MCL_CURRENT | MCL_ONFAULT) == 0;
    granted_ = "Output runs with real-time scheduling (SCHED_FIFO, priority " +
               std::to_string(priority) + (locked_ ? ", memory locked" : ", memory not locked") +
               ").";
    return true;
}

std::int64_t LinuxRealTime::nap(std::int64_t ns) {
    const auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
    };
    const std::int64_t start = now();
    const timespec wait{static_cast<time_t>(ns / 1'000'000'000),
                        static_cast<long>(ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
    return now() - start;
}

void LinuxRealTime::leave() {
    if (!entered_) return;
    if (locked_) munlockall();
    locked_ = false;
    sched_setscheduler(0, oldPolicy_, &oldParam_);
    entered_ = false;
}

}  // namespace lumivex
