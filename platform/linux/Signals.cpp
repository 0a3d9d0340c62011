#include "platform/linux/Signals.h"

#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <thread>

#include "platform/EndRequest.h"

namespace lumivex {

namespace {

volatile sig_atomic_t pendingExit = 0;
volatile sig_atomic_t exitSignal = 0;  // the first exit signal, for the fallback
EmergencyPark exitPark = nullptr;
EmergencyPark crashPark = nullptr;
volatile sig_atomic_t parking = 0;
sem_t exitAsked;  // posted by the first exit signal: the fallback's clock starts

void parkAndEnd(int sig) {
    if (exitPark) exitPark(sig);
    _exit(128 + sig);
}

void onExitSignal(int sig) {
    if (pendingExit == 0) {
        exitSignal = sig;
        pendingExit = sig;
        requestEnd();  // an open dialog closes
        sem_post(&exitAsked);
        return;
    }
    // Asked twice: the program has not ended, the first is not taken or the end hangs.
    parkAndEnd(sig);
}

// The fallback of the first exit signal: a program that has not ended kExitGraceMs later (its
// window thread stuck, or inside a loop that takes no events) parks every converter, stops
// included, and ends.
void exitFallback() {
    while (sem_wait(&exitAsked) != 0 && errno == EINTR) {
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += kExitGraceMs / 1000;
    until.tv_nsec += (kExitGraceMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) until.tv_sec += 1, until.tv_nsec -= 1000000000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    parkAndEnd(exitSignal);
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
    static const bool fallbackStarted = [] {
        sem_init(&exitAsked, 0, 0);
        // The fallback thread takes no signal: the handler runs on the program's other threads.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        std::thread(exitFallback).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return true;
    }();
    (void)fallbackStarted;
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
