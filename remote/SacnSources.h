#pragma once
// The sACN sources of one universe, each known by its CID, merged into the one set of levels
// the fixture takes:
//   - each source's sequence numbers are checked against its own last packet (a packet 1..20
//     behind it, or the same number again, is out of order and left out);
//   - the sources of the highest priority (0..200) hold the universe; those of lower priority
//     are kept but not heard until the higher ones are gone;
//   - among sources of the same priority the highest level of each slot wins (HTP): the result
//     is the same whatever order their packets arrive in, so two desks side by side never flip
//     a channel back and forth, and either of them can black out;
//   - a source that sends "stream terminated" ends its own stream alone; one that sends nothing
//     for kLossMs is dropped. When the last source is gone the universe has stopped.
// At most kMaxSources sources are kept: a packet of a further source is refused until a place
// is free, so that a flood of made-up CIDs cannot grow memory nor push out the desk.
#include <array>
#include <cstdint>
#include <vector>

#include "remote/DmxPackets.h"

namespace lumivex {

class SacnSources {
public:
    static constexpr std::size_t kMaxSources = 16;
    static constexpr int64_t kLossMs = 2500;

    enum class Outcome {
        Merged,      // the merged levels may have changed: take levels()
        Unheard,     // kept, but another source holds the universe, or nothing changed
        OutOfOrder,  // behind the source's last packet: left out
        Full,        // a further source while kMaxSources are kept: refused
        Stopped,     // the last source terminated: the universe has stopped
    };
    // A Levels or Terminated frame at nowMs.
    Outcome take(const DmxFrame& f, int64_t nowMs);
    // Drops the sources silent for kLossMs; true when one of them was heard (the merged levels
    // changed) and others remain.
    bool expire(int64_t nowMs);
    // The merged levels of the sources that hold the universe (empty: none).
    const std::vector<uint8_t>& levels() const { return merged_; }
    std::size_t count() const { return sources_.size(); }
    // The priority that holds the universe, -1 without sources.
    int priority() const;
    void clear() { sources_.clear(), merged_.clear(); }

private:
    struct Source {
        std::array<uint8_t, 16> cid{};
        int priority = 0;
        int sequence = 0;
        int64_t lastMs = 0;
        std::vector<uint8_t> levels;
    };
    // Recomputes the merge; true when the levels changed.
    bool merge();
    std::vector<Source> sources_;
    std::vector<uint8_t> merged_;
};

}  // namespace lumivex
