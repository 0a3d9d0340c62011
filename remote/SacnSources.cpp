#include "remote/SacnSources.h"

#include <algorithm>

namespace lumivex {

int SacnSources::priority() const {
    int top = -1;
    for (const Source& s : sources_) top = std::max(top, s.priority);
    return top;
}

bool SacnSources::merge() {
    const int top = priority();
    std::vector<uint8_t> out;
    for (const Source& s : sources_) {
        if (s.priority != top) continue;
        if (out.size() < s.levels.size()) out.resize(s.levels.size(), 0);
        for (std::size_t i = 0; i < s.levels.size(); ++i) out[i] = std::max(out[i], s.levels[i]);
    }
    if (out == merged_) return false;
    merged_ = std::move(out);
    return true;
}

SacnSources::Outcome SacnSources::take(const DmxFrame& f, int64_t nowMs) {
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [&](const Source& s) { return s.cid == f.cid; });
    if (f.kind == DmxFrame::Kind::Terminated) {
        if (it == sources_.end()) return Outcome::Unheard;
        sources_.erase(it);
        if (sources_.empty()) {
            merged_.clear();
            return Outcome::Stopped;
        }
        return merge() ? Outcome::Merged : Outcome::Unheard;
    }
    if (it == sources_.end()) {
        if (sources_.size() >= kMaxSources) return Outcome::Full;
        sources_.push_back(Source{f.cid, f.priority, f.sequence, nowMs, f.levels});
        return merge() || sources_.size() == 1 ? Outcome::Merged : Outcome::Unheard;
    }
    if (!sacnSequenceFollows(it->sequence, f.sequence)) return Outcome::OutOfOrder;
    it->sequence = f.sequence;
    it->priority = f.priority;
    it->lastMs = nowMs;
    it->levels = f.levels;
    // A frame of the sources that hold the universe keeps the fixture receiving even when its
    // levels are the same as before.
    if (merge() || it->priority == priority()) return Outcome::Merged;
    return Outcome::Unheard;
}

bool SacnSources::expire(int64_t nowMs) {
    const std::size_t before = sources_.size();
    std::erase_if(sources_, [&](const Source& s) { return nowMs - s.lastMs >= kLossMs; });
    if (sources_.size() == before || sources_.empty()) {
        if (sources_.empty()) merged_.clear();
        return false;
    }
    return merge();
}

}  // namespace lumivex
