#include "output/StatusLog.h"

namespace lumivex {

std::string StatusLog::told(const std::string& name, const FramePlayer::Status& s) {
    switch (s.state) {
        case FramePlayer::State::Reconnecting:
            if (told_ == Told::Failure) return std::string();
            told_ = Told::Failure;
            return name + ": " + s.why + "; reconnecting";
        case FramePlayer::State::NoFrames:
            if (told_ != Told::Nothing) return std::string();
            told_ = Told::NoFrames;
            return name + ": takes no frames";
        case FramePlayer::State::Playing:
            if (told_ == Told::Nothing) return std::string();
            told_ = Told::Nothing;
            return name + ": plays again";
        default:
            return std::string();
    }
}

}  // namespace lumivex
