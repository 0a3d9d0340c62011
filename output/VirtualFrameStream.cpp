#include "output/VirtualFrameStream.h"

#include <algorithm>

namespace lumivex {

bool VirtualFrameStream::open(const std::string&, std::uint16_t) {
    playing_.clear();
    hasNext_ = false;
    return true;
}

bool VirtualFrameStream::submit(const model::Frame& frame) {
    next_ = frame.points;
    hasNext_ = true;
    return true;
}

bool VirtualFrameStream::poll(std::int64_t nowUs) {
    if (nowUs < hangUntilUs_.load(std::memory_order_acquire)) return true;
    if (nowUs < frameEndUs_) return true;
    if (hasNext_) {
        playing_.swap(next_);
        hasNext_ = false;
        if (onFrame) {
            told_.clear();
            for (const model::Point& p : playing_) told_.push_back(model::toGrid(p));
            onFrame(told_, rate_);
        }
    }
    if (playing_.empty()) return true;
    ++played_;
    // The next frame begins where this one ends; after a pause it begins now.
    const std::int64_t lengthUs =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(playing_.size()) * 1000000 /
                                      std::max<std::uint32_t>(rate_, 1));
    frameEndUs_ = std::max(frameEndUs_, nowUs - lengthUs) + lengthUs;
    return true;
}

void VirtualFrameStream::stop() {
    const bool wasPlaying = !playing_.empty() || hasNext_;
    playing_.clear();
    hasNext_ = false;
    frameEndUs_ = 0;
    if (wasPlaying && onStop) onStop();
}

std::int64_t VirtualFrameStream::napUs(std::int64_t nowUs) const {
    return std::clamp<std::int64_t>(frameEndUs_ - nowUs, 200, 4000);
}

}  // namespace lumivex
