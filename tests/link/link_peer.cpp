// A second program in a Link session for the tests: joins at the tempo given and, once it sees
// another peer, sets the session's tempo to it; stays until terminated.
#include <ableton/Link.hpp>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {
volatile std::sig_atomic_t stop = 0;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const double bpm = std::atof(argv[1]);
    std::signal(SIGTERM, [](int) { stop = 1; });
    ableton::Link link(bpm);
    link.enable(true);
    bool told = false;
    for (int i = 0; !stop && i < 6000; ++i) {  // at most a minute
        if (!told && link.numPeers() > 0) {
            auto state = link.captureAppSessionState();
            state.setTempo(bpm, link.clock().micros());
            link.commitAppSessionState(state);
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    link.enable(false);
    return 0;
}
