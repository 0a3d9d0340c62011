#pragma once
// A frame: the points of one picture pass, the rate they are meant to play at, when the frame is
// due on the show clock and the word of the switch outputs that plays with it. Whoever makes a
// frame hands it on as a FramePtr and never changes it again, so that any thread may read it while
// others hold it too (the player of each converter, a display, the frame playing kept for a
// reconnect).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/Point.h"

namespace lumivex::model {

struct Frame {
    std::vector<Point> points;
    std::uint32_t rate = 0;     // points per second; 0 where the maker did not say
    std::int64_t stampUs = -1;  // µs on the show clock; -1 unstamped
    // The TTL word of a converter with switch lines (the EasyLase: the low byte of the show's
    // switch value when the pass ended), set while this frame plays; 0 where the maker has none.
    std::uint16_t ttl = 0;
    friend bool operator==(const Frame&, const Frame&) = default;
};

using FramePtr = std::shared_ptr<const Frame>;

inline FramePtr makeFrame(std::vector<Point> points, std::uint32_t rate = 0,
                          std::int64_t stampUs = -1) {
    return std::make_shared<const Frame>(Frame{std::move(points), rate, stampUs});
}

}  // namespace lumivex::model
