#pragma once
// The signals that end the program. SIGTERM, SIGINT, SIGHUP and SIGQUIT ask it to end as "Exit"
// does: the handler only notes the signal (and requestEnd(): an open dialog closes), and the
// program reads it with takeExitSignal() from its event loop, where ending is safe. A program
// that has not ended kExitGraceMs after the first such signal, or that gets a second one, parks
// the beam at once (the converters' stops sent) and ends with status 128 + the signal.
// SIGSEGV, SIGBUS, SIGFPE and SIGABRT mean the program cannot go on: the handler, on a stack of
// its own (a stack overflow leaves none), parks the beam with async-signal-safe calls only and
// then lets the signal end the program as it would have (core dump and exit status included).
namespace lumivex {

// The park a dying program can still do, told the signal: async-signal-safe calls only.
using EmergencyPark = void (*)(int sig);

inline constexpr int kExitGraceMs = 1500;

void installExitSignals(EmergencyPark park);
void installCrashSignals(EmergencyPark park);
// The exit signal received and not yet taken, or 0.
int takeExitSignal();

}  // namespace lumivex
