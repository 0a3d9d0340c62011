#pragma once
// "LPT Port -> Catch up late points": whether the output catches up points that left late (a
// stall of the machine) instead of letting every later point follow later too: on by default in
// a real run. The choice is remembered beside the settings file (3.1-pacing.dat: "catch-up" or
// "usual") and taken up at the next start; a simulated run neither reads nor writes it and keeps
// the usual pacing, so that no run depends on an earlier one.
#include <string>

#include "app/Application.h"

namespace lumivex {

class PacingChoice {
public:
    // remember: whether the choice is read and written beside the settings file.
    PacingChoice(Application& app, bool remember);

    // The menu command: catching up on or off.
    void menuClick();

    static std::string path(const std::string& startDirectory) {
        return startDirectory + "/3.1-pacing.dat";
    }

private:
    void apply(bool catchUp);

    Application& app_;
    bool remember_;
};

}  // namespace lumivex
