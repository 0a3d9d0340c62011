#pragma once
// What standard error is told of a frame converter's state, so that an operator reading the log
// after a show sees each failure and each return: one line when the converter fails (the reason)
// or is found taking no frames, and one when it plays again, which it does only once points
// really flow (the player's Playing state), not when it merely answers again. The caller adds the
// time and writes the line.
#include <string>

#include "output/FramePlayer.h"

namespace lumivex {

class StatusLog {
public:
    // The line for the converter's new status ("NAME: WHY; reconnecting", "NAME: takes no
    // frames", "NAME: plays again"), or empty when nothing new is to be told.
    std::string told(const std::string& name, const FramePlayer::Status& s);

private:
    enum class Told { Nothing, Failure, NoFrames };
    Told told_ = Told::Nothing;
};

}  // namespace lumivex
