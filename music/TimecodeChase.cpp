#include "music/TimecodeChase.h"

#include <algorithm>

#include "platform/Numbers.h"

namespace lumivex {

std::vector<Cue> readCues(const std::vector<std::string>& lines) {
    std::vector<Cue> cues;
    for (size_t i = 0; i < lines.size(); i += 2) {
        if (!lines[i].empty() && lines[i][0] == ' ') break;
        Cue cue;
        cue.ms = parseInteger(lines[i]);
        if (i + 1 < lines.size()) cue.name = lines[i + 1];
        cues.push_back(std::move(cue));
    }
    return cues;
}

int cueAt(const std::vector<Cue>& cues, int64_t ms) {
    // Entries are recorded at rising times, but a hand edit may break the order: the last entry
    // in list order whose time has passed counts, as the song's following would reach it.
    int at = -1;
    for (size_t i = 0; i < cues.size(); ++i)
        if (cues[i].ms < ms) at = static_cast<int>(i);
    return at;
}

void TimecodeChase::arm(std::vector<Cue> cues) {
    cues_ = std::move(cues);
    state_ = State::Waiting;
    current_ = -1;
    dark_ = true;
}

void TimecodeChase::disarm() {
    cues_.clear();
    state_ = State::Off;
    current_ = -1;
    dark_ = true;
}

TimecodeChase::Step TimecodeChase::position(int64_t ms, int64_t nowMs) {
    if (state_ == State::Off) return {};
    lastAt_ = nowMs;
    state_ = State::Running;
    const int target = cueAt(cues_, ms);
    if (target < 0) {
        // Before the first entry nothing is on show.
        current_ = -1;
        if (dark_) return {};
        dark_ = true;
        return {Action::Dark, -1};
    }
    if (target == current_ && !dark_) return {};
    current_ = target;
    dark_ = false;
    return {Action::Switch, target};
}

TimecodeChase::Step TimecodeChase::check(int64_t nowMs, int64_t holdMs) {
    if (state_ != State::Running && state_ != State::Holding) return {};
    const int64_t silent = nowMs - lastAt_;
    if (silent < kStoppedMs) return {};
    state_ = State::Holding;
    if (silent < std::max(holdMs, kStoppedMs)) return {};
    state_ = State::Dark;
    if (dark_) return {};
    dark_ = true;
    return {Action::Dark, -1};
}

}  // namespace lumivex
