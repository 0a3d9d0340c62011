#include "platform/linux/Signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace lumivex {

namespace {

volatile sig_atomic_t pendingExit = 0;
EmergencyPark exitPark = nullptr;
EmergencyPark crashPark = nullptr;
volatile sig_atomic_t parking = 0;

void onExitSignal(int sig) {
    if (pendingExit == 0) {
        pendingExit = sig;
        return;
    }
    // Asked twice and the first is still not taken: the event loop does not answer.
    if (exitPark) exitPark(sig);
    _exit(128 + sig);
}

void onCrashSignal(int sig) {
    // A crash inside the park itself must not loop: the second time the default action runs.
    if (!parking) {
        parking = 1;
        if (crashPark) crashPark(sig);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void installExitSignals(EmergencyPark park) {
    exitPark = park;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) install(sig, onExitSignal, SA_RESTART);
}

void installCrashSignals(EmergencyPark park) {
    crashPark = park;
    // A stack of its own, so that a stack overflow can still be handled. It lives as long as the
    // program does.
    static char* altStack = static_cast<char*>(std::malloc(1 << 16));
    if (altStack) {
        stack_t ss{};
        ss.ss_sp = altStack;
        ss.ss_size = 1 << 16;
        sigaltstack(&ss, nullptr);
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
        install(sig, onCrashSignal, SA_ONSTACK | SA_NODEFER);
}

int takeExitSignal() {
    const int sig = pendingExit;
    if (sig) pendingExit = -1;  // taken: a further signal is the impatient second one
    return sig > 0 ? sig : 0;
}

}  // namespace lumivex
