#pragma once
// The show clock of the frame converters: it stamps every finished pass with the time at which
// it begins on the show's own time line, so that several converters, each with a buffer of its
// own depth, start each frame at the same moment (the stamp plus one latency they all share,
// FramePlayer::Options::latencyUs).
//
// Passes follow each other without a gap: a pass begins where the one before ends (its points
// at the point rate), as on a paced port. The window thread hands a pass over when the show
// clock comes within kAheadUs of its stamp, so that the show runs at the converters' point rate
// however deep their buffers are. A pass handed over more than kCatchUpUs late (a stall of the
// window thread) starts a new time line at the moment it is handed over: the converters play
// the pass before again meanwhile, and the late pass is not crammed in behind it.
//
// Several outputs of one show share one clock: each calls beginPass() and endPass stamps the
// pass once; the outputs' calls of stamp() within one pass (all beginPass() calls first, then
// the stamp() calls) get the same stamp.
#include <cstddef>
#include <cstdint>

namespace lumivex {

class ShowClock {
public:
    // The pass may be handed over this long before the show clock reaches its stamp.
    static constexpr std::int64_t kAheadUs = 10000;
    // A pass handed over later than this after its stamp starts a new time line.
    static constexpr std::int64_t kCatchUpUs = 10000;

    // How long n points last at the rate, rounded to the nearest µs (half up, as the IDN frame's
    // duration is), so that a pass's stamp and a converter's frame schedule agree to the µs.
    static std::int64_t lengthUs(std::size_t points, std::uint32_t pointsPerSecond);

    // When the next pass may be handed over: kAheadUs before the last one ends (-1: at once).
    std::int64_t handOverUs() const { return next_ < 0 ? -1 : next_ - kAheadUs; }
    // A new pass is being drawn.
    void beginPass();
    // The stamp of the pass being handed over at nowUs, lasting lengthUs: where the pass before
    // ends, or nowUs after a stall. Every call within one pass returns the same stamp.
    std::int64_t stamp(std::int64_t nowUs, std::int64_t lengthUs);
    // Whether the pass being drawn has its stamp (another output of the show handed it over).
    bool passStamped() const { return stamped_; }
    // After a park: the next pass starts a new time line.
    void restart();

private:
    std::int64_t next_ = -1;     // where the last stamped pass ends
    std::int64_t current_ = -1;  // the stamp of the pass being handed over
    bool stamped_ = false;       // the current pass has its stamp
};

}  // namespace lumivex
