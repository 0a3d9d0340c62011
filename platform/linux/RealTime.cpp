#include "platform/linux/RealTime.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumivex {

bool LinuxRealTime::enter() {
    if (entered_) return true;
    refusal_.clear();
    // The output loop spins through the last stretch of each point's wait (and all of it where
    // the wait is too short to nap): on a machine with a single processor a real-time thread
    // doing that would leave too little to everything else.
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

std::int64_t napOnMonotonicClock(std::int64_t ns) {
    // Both settings are the thread's own: made once for each thread that naps.
    thread_local const bool tuned = [] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        // The shortest time slice the scheduler gives (Linux 6.12 and later, no privileges
        // needed; an older kernel refuses it, harmlessly): a thread woken from a nap then takes
        // the processor from a busy process within that, instead of after the busy process's
        // own slice of several milliseconds.
        struct {
            std::uint32_t size, policy;
            std::uint64_t flags;
            std::int32_t nice;
            std::uint32_t priority;
            std::uint64_t runtime, deadline, period;
        } attr{};
        attr.size = sizeof attr;
        attr.policy = SCHED_OTHER;
        attr.nice = getpriority(PRIO_PROCESS, 0);
        attr.runtime = kNapSliceNs;
        if (sched_getscheduler(0) == SCHED_OTHER) syscall(SYS_sched_setattr, 0, &attr, 0U);
        return true;
    }();
    (void)tuned;
    const auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
    };
    const std::int64_t start = now();
    const std::int64_t end = start + std::max<std::int64_t>(ns, 0);
    const timespec until{static_cast<time_t>(end / 1'000'000'000),
                         static_cast<long>(end % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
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
