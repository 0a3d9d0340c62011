// What a nap for each point costs this machine, without the program: one thread paces N points a
// second on the monotonic clock the way the parallel port's pacing does at its best (a nap on the
// program's own napper to a guard before each point's deadline, then a spin to the deadline) and
// reports its processor time as a share of one core, and the points it wrote more than a point
// late. The figure is the floor under what the program's pacing can cost: the kernel's wake-up
// is counted in the thread's time, and on a virtual machine it is dear. Compare it with the
// pacing rows of bench/port_pacing_bench.sh and row 2 of bench/frame_engine_bench.sh.
//   nap_cost [SECONDS] [GUARD_US]      (3 s and a 10 µs guard by default)
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/RealTime.h"

namespace {
std::int64_t nowNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::int64_t guardNs = (argc > 2 ? std::atoi(argv[2]) : 10) * 1000LL;
    if (seconds <= 0 || guardNs < 0) {
        std::fprintf(stderr, "usage: nap_cost [SECONDS] [GUARD_US]\n");
        return 2;
    }
    std::printf("%-10s %-14s %-10s\n", "points/s", "CPU (% core)", "late");
    for (const int rate : {1500, 10000, 20000, 30000}) {
        const std::int64_t periodNs = 1000000000LL / rate;
        const std::int64_t startNs = nowNs(CLOCK_MONOTONIC);
        const std::int64_t startCpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
        std::int64_t due = startNs;
        long late = 0;
        for (long i = 0; i < static_cast<long>(rate) * seconds; ++i) {
            due += periodNs;
            const std::int64_t left = due - nowNs(CLOCK_MONOTONIC);
            if (left > guardNs) lumivex::napOnMonotonicClock(left - guardNs);
            std::int64_t now = nowNs(CLOCK_MONOTONIC);
            while (now < due) now = nowNs(CLOCK_MONOTONIC);
            if (now - due > periodNs) ++late;
        }
        const double wall = static_cast<double>(nowNs(CLOCK_MONOTONIC) - startNs);
        const double cpu = static_cast<double>(nowNs(CLOCK_THREAD_CPUTIME_ID) - startCpu);
        std::printf("%-10d %-14.1f %-10ld\n", rate, 100.0 * cpu / wall, late);
    }
    return 0;
}
