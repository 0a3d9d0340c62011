#include "output/NetworkConverter.h"

namespace lumivex {

namespace {
// A Lissajous figure arrives point by point; it goes out in chunks of this many points.
constexpr std::size_t kFigureChunk = 64;
}  // namespace

NetworkConverter::NetworkConverter(std::unique_ptr<NetStream> stream, std::string name,
                                   SystemClock& clock, EventPump& events)
    : stream_(std::move(stream)), name_(std::move(name)), clock_(clock), events_(events) {
    stream_->setOnError([this](const std::string& why) { fail(why); });
}

NetworkConverter::~NetworkConverter() {
    stream_->setOnError(nullptr);
    stream_->close();
}

bool NetworkConverter::open(const std::string& host, std::uint16_t port) {
    if (stream_->open(host, port)) return true;
    failed_ = true;
    return false;
}

std::int64_t NetworkConverter::nowUs() {
    const std::int64_t f = clock_.counterFrequency();
    const std::int64_t c = clock_.readCounter();
    return f > 0 ? c / f * 1000000 + c % f * 1000000 / f : 0;
}

void NetworkConverter::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    playing_ = false;
    pass_.clear();
    if (onFailed) onFailed(why);
}

void NetworkConverter::poll() {
    if (failed_) return;
    if (!stream_->poll(nowUs()) && !failed_) fail(stream_->error());
}

void NetworkConverter::beginPass() { pass_.clear(); }

void NetworkConverter::point(int x, int y, int colour) {
    if (failed_) return;
    const NetPoint p{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                     static_cast<std::uint8_t>(colour)};
    pass_.push_back(p);
    if (onPoint) onPoint(p);
}

void NetworkConverter::endPass() {
    if (failed_ || pass_.empty()) return;
    // Wait for room: the streamer takes a pass once it has started on the one before. A park
    // (Stop, a dialog) meanwhile drops this pass; a failure ends the wait at once.
    waiting_ = true;
    parkedDuringWait_ = false;
    while (!failed_ && !parkedDuringWait_ && !stream_->needsMore()) {
        events_.pollOperator();
        poll();
    }
    waiting_ = false;
    if (failed_ || parkedDuringWait_) return;
    if (stream_->submit(pass_)) playing_ = true;
    pass_.clear();
}

void NetworkConverter::figurePoint(int x, int y, int blankBit) {
    if (failed_) return;
    // The figure is drawn lit: the network converters carry no blanking line to invert.
    (void)blankBit;
    point(x, y, 2);
    if (pass_.size() >= kFigureChunk && stream_->needsMore()) {
        if (stream_->submit(pass_)) playing_ = true;
        pass_.clear();
    }
    poll();
}

void NetworkConverter::park() {
    pass_.clear();
    if (waiting_) parkedDuringWait_ = true;
    if (failed_) return;
    stream_->stop();
    playing_ = false;
}

void NetworkConverter::emergencyPark() {
    if (failed_) return;
    stream_->stop();
    playing_ = false;
}

void NetworkConverter::setPointRate(int ppsPosition) {
    if (ppsPosition > 0) stream_->setPointRate(static_cast<std::uint32_t>(ppsPosition) * 10);
}

}  // namespace lumivex
