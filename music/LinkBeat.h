#pragma once
// Where the beat-driven show changes fall while a Link session gives the beat: on the
// session's beats, the first one on the session's next bar, rather than on a free-running
// timer.
#include <optional>

namespace lumivex {

// The beats of a bar in the session.
constexpr double kLinkQuantum = 4.0;

// Milliseconds from now until the next change, given the session's beat now and its tempo:
// until the next whole beat, or with toBar until the next bar (a multiple of the quantum).
// A beat less than a quarter beat away is skipped, so that a timer that fired a little before
// its beat does not take the same beat twice. Rounded half to even, at least 1 ms; nullopt for
// a tempo or beat that gives no grid.
std::optional<int> msToNextBeat(double beat, double bpm, bool toBar, double quantum = kLinkQuantum);

}  // namespace lumivex
