#include "output/usb/EasyLaseStream.h"

#include <algorithm>
#include <cstring>

#include "model/Grid.h"

namespace lumivex {

namespace easylase {

std::array<std::uint8_t, kRecordBytes> record(int x, int y, int colour,
                                              const ColourLevels& levels) {
    const int x16 = x * 16, y16 = y * 16;
    // The blank bit is not sent: the colour bits alone light a channel.
    auto channel = [colour, &levels](int mask, std::size_t k) {
        return static_cast<std::uint8_t>(((colour & mask) ? levels.on[k] : levels.off[k]) >> 8);
    };
    return {static_cast<std::uint8_t>(x16 & 0xFF),
            static_cast<std::uint8_t>((x16 >> 8) & 0xFF),
            static_cast<std::uint8_t>(y16 & 0xFF),
            static_cast<std::uint8_t>((y16 >> 8) & 0xFF),
            channel(2, 0),
            channel(4, 1),
            channel(8, 2),
            static_cast<std::uint8_t>((colour & 16) ? 255 : 0)};
}

std::vector<std::uint8_t> records(const std::vector<model::Point>& points,
                                  const ColourLevels& levels) {
    const std::size_t n = std::min(points.size(), static_cast<std::size_t>(kMaxRecords));
    std::vector<std::uint8_t> out(n * kRecordBytes);
    for (std::size_t i = 0; i < n; ++i) {
        const model::GridPoint g = model::toGrid(points[i]);
        const auto r = record(g.x, g.y, g.colour, levels);
        std::memcpy(out.data() + i * kRecordBytes, r.data(), r.size());
    }
    return out;
}

}  // namespace easylase

namespace {
// The stream whose poll() this thread runs: only there may a signal handler call the library.
thread_local const EasyLaseStream* drivenHere = nullptr;
}  // namespace

bool EasyLaseStream::open(const std::string&, std::uint16_t) {
    waiting_ = false;
    dropped_ = false;
    return true;
}

bool EasyLaseStream::submit(const model::Frame& frame) {
    if (waiting_) return false;
    if (frame.points.empty()) return true;
    records_ = easylase::records(frame.points, levels_);
    rate_ = static_cast<std::uint16_t>(frame.rate);
    ttl_ = frame.ttl;
    const auto n = static_cast<std::int64_t>(records_.size() / easylase::kRecordBytes);
    lengthUs_ = rate_ > 0 ? n * 1000000 / rate_ : 0;
    waiting_ = true;
    dropped_ = false;
    waitingSinceUs_ = -1;
    return true;
}

bool EasyLaseStream::poll(std::int64_t nowUs) {
    drivenHere = this;
    if (!waiting_) return true;
    if (waitingSinceUs_ < 0) waitingSinceUs_ = nowUs;
    if (library_.EasyLaseGetStatus(&card_) == 1) {
        library_.EasyLaseWriteFrame(&card_, records_.data(),
                                    static_cast<std::int32_t>(records_.size()), rate_);
        std::uint16_t ttl = ttl_;
        library_.EasyLaseWriteTTL(&card_, &ttl);
        ++written_;
        waiting_ = false;
        stopped_ = false;
    } else if (nowUs - waitingSinceUs_ > lengthUs_ + kHoldUs) {
        // The converter takes nothing: the frame is dropped, the show goes on.
        waiting_ = false;
        dropped_ = true;
    }
    return true;
}

void EasyLaseStream::stop() {
    waiting_ = false;
    dropped_ = false;
    // Nothing written since the last stop: the converter shows nothing, and is left alone (the
    // end of the program after a Stop, say). The first stop always goes: a converter may play on
    // from before the program started.
    if (stopped_) return;
    stopped_ = true;
    std::int32_t zero = 0;
    library_.EasyLaseStop(&zero);
    std::uint16_t off = 0;
    library_.EasyLaseWriteTTL(&card_, &off);
}

void EasyLaseStream::close() {
    waiting_ = false;
    dropped_ = false;
}

bool EasyLaseStream::sayLastWord() {
    if (drivenHere != this) return false;
    stop();
    return true;
}

}  // namespace lumivex
