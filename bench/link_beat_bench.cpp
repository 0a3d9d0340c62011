// BPM show changes on a Link session's beat, on the wall clock: the program's event loop runs a
// timer that, like the show changes' timer, takes the time to the session's next beat as its
// next interval (the first on the next bar), while a second Link peer (tests' link_peer) sets
// the session's tempo. Reports how far each tick lies from the session's beat, in ms (the
// program's Link back end reads the beat at the tick). Link's discovery must stay off the
// machine's network: the bench runs itself again inside a private network namespace with only
// the loopback, and prints "SKIPPED: ..." where namespaces are not allowed.
// Usage: link_beat_bench LINK_PEER [BPM]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "music/LinkBeat.h"
#include "platform/controls/Timer.h"
#include "platform/linux/AbletonLinkSession.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixEventLoop.h"

extern char** environ;

using namespace lumivex;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: link_beat_bench LINK_PEER [BPM]\n");
        return 2;
    }
    const std::string bpmText = argc > 2 ? argv[2] : "128.4";
    if (!std::getenv("LUMIVEX_LINK_NETNS")) {
        if (std::system("unshare -n true 2>/dev/null") != 0) {
            std::printf("SKIPPED: network namespaces are not allowed here (unshare -n failed)\n");
            return 0;
        }
        const std::string inside =
            "ip link set lo up && ip route add 224.0.0.0/4 dev lo && LUMIVEX_LINK_NETNS=1 exec "
            "\"$0\" \"$1\" \"$2\"";
        execlp("unshare", "unshare", "-n", "--", "sh", "-c", inside.c_str(), argv[0], argv[1],
               bpmText.c_str(), static_cast<char*>(nullptr));
        std::perror("unshare");
        return 1;
    }
    const double bpm = std::atof(bpmText.c_str());
    AbletonLinkSession ours;
    ours.join(100);
    std::string tempo = bpmText;
    char* peerArgv[] = {argv[1], tempo.data(), nullptr};
    pid_t peer = 0;
    if (posix_spawn(&peer, argv[1], nullptr, nullptr, peerArgv, environ) != 0) {
        std::perror("link_peer");
        return 1;
    }
    for (int i = 0; i < 1000 && std::fabs(ours.capture(kLinkQuantum).bpm - bpm) > 0.01; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    MonotonicClock clock;
    PosixEventLoop loop(clock);
    Timer timer("TimerBeat", 1000, true);
    std::vector<double> errorsMs;
    bool first = true;
    const int beats = 64;
    timer.onTimer = [&] {
        const LinkSession::State st = ours.capture(kLinkQuantum);
        if (!first) {
            const double off = st.beat - std::round(st.beat);
            errorsMs.push_back(off * 60000.0 / st.bpm);
        }
        if (auto ms = msToNextBeat(st.beat, st.bpm, first)) timer.setInterval(*ms);
        first = false;
        if (static_cast<int>(errorsMs.size()) >= beats) loop.quit();
    };
    loop.timers().add(timer);
    loop.run();
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);

    std::vector<double> late(errorsMs);
    for (double& e : late) e = std::fabs(e);
    std::sort(late.begin(), late.end());
    double sum = 0;
    for (double e : errorsMs) sum += e;
    std::printf("Link session at %.1f BPM, %zu ticks on its beats\n", bpm, errorsMs.size());
    std::printf("  mean offset %+.2f ms, median |offset| %.2f ms, max |offset| %.2f ms\n",
                sum / errorsMs.size(), late[late.size() / 2], late.back());
    const auto beyond = std::count_if(late.begin(), late.end(), [](double e) { return e > 10.0; });
    std::printf("  ticks more than 10 ms off the beat: %ld of %zu\n", static_cast<long>(beyond),
                late.size());
    return 0;
}
