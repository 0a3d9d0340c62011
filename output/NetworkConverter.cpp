#include "output/NetworkConverter.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "output/ColourCalibration.h"
#include "platform/ShowLock.h"

namespace lumivex {

namespace {
std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A Lissajous figure arrives point by point; it goes out in chunks of this many points.
constexpr std::size_t kFigureChunk = 64;
// The end of a pass sleeps this long at most between rounds of events while it waits for room.
constexpr int kRoomWaitMs = 5;
}  // namespace

NetworkConverter::NetworkConverter(std::unique_ptr<NetStream> stream, std::string name,
                                   SystemClock& clock, EventPump& events, bool threaded,
                                   FramePlayer::Options options)
    : name_(std::move(name)),
      clock_(clock),
      events_(events),
      threaded_(threaded),
      // A player on a thread of its own keeps the time of the machine; a stepped one that of
      // the clock that steps it.
      player_(
          std::move(stream), [this] { return threaded_ ? steadyUs() : nowUs(); }, options) {}

NetworkConverter::~NetworkConverter() = default;

bool NetworkConverter::open(const std::string& host, std::uint16_t port) {
    if (!player_.open(host, port)) return false;
    if (threaded_) player_.start();
    return true;
}

std::int64_t NetworkConverter::nowUs() {
    const std::int64_t f = clock_.counterFrequency();
    const std::int64_t c = clock_.readCounter();
    return f > 0 ? c / f * 1000000 + c % f * 1000000 / f : 0;
}

std::int64_t NetworkConverter::clockUs() { return threaded_ ? steadyUs() : nowUs(); }

void NetworkConverter::poll() {
    if (!threaded_) player_.step();
    const FramePlayer::Status s = player_.status();
    if (s.changes == status_.changes) return;
    status_ = s;
    if (onStatus) onStatus(status_);
}

void NetworkConverter::beginPass() {
    pass_.clear();
    if (showClock_) showClock_->beginPass();
}

void NetworkConverter::point(int x, int y, int colour) {
    const NetPoint p{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                     static_cast<std::uint8_t>(colour)};
    pass_.push_back(model::fromGrid(p));
    if (onPoint) onPoint(p);
}

model::FramePtr NetworkConverter::framed(std::int64_t stampUs) {
    const std::size_t n = pass_.size();
    model::FramePtr frame = model::makeFrame(std::move(pass_), pps_, stampUs);
    pass_ = {};
    pass_.reserve(n);
    return frame;
}

void NetworkConverter::endPass() {
    if (pass_.empty()) return;
    if (!paces_) {
        // A pass that comes before the show clock is there (the choice of the port menu does not
        // pace the show on it) is left out: stamped, it would be due ever later.
        if (showClock_ && !showClock_->passStamped() &&
            player_.nowUs() < showClock_->handOverUs()) {
            pass_.clear();
            return;
        }
        shiftColours(pass_, colourShift_);
        // In step with the converter that paces the show: the pass has the stamp it got there.
        const std::int64_t stamp =
            showClock_ ? showClock_->stamp(player_.nowUs(), ShowClock::lengthUs(pass_.size(), pps_))
                       : -1;
        player_.offerLatest(framed(stamp));
        return;
    }
    shiftColours(pass_, colourShift_);
    // Wait for room: the player takes a pass once the converter has started on the one before.
    // A park (Stop, a blackout) meanwhile drops this pass. Between rounds of events the window
    // thread sleeps until the player takes the pass before, or 5 ms have passed.
    waiting_ = true;
    parkedDuringWait_ = false;
    std::int64_t stamp = -1;
    if (showClock_) {
        // In step: the pass is handed over when the show clock comes to it, so that the show
        // runs at the point rate, and stamped (as another output of the show did already).
        for (std::int64_t now = player_.nowUs();
             !showClock_->passStamped() && now < showClock_->handOverUs(); now = player_.nowUs()) {
            events_.pollOperator();
            if (parkedDuringWait_) break;
            // The state is told by the window thread's own round (poll() tells the window).
            if (!ShowLock::ofThisThread()) poll();
            // A real run sleeps (a park comes from this thread, which it has polled); a
            // simulation's clock moves on with its rounds of events.
            if (threaded_) {
                // The show's thread waits without the show lock.
                const ShowLock::Outside unlocked;
                std::this_thread::sleep_for(std::chrono::microseconds(std::min<std::int64_t>(
                    showClock_->handOverUs() - now, std::int64_t{kRoomWaitMs} * 1000)));
            }
        }
        if (!parkedDuringWait_)
            stamp = showClock_->stamp(player_.nowUs(), ShowClock::lengthUs(pass_.size(), pps_));
    }
    const model::FramePtr frame = parkedDuringWait_ ? nullptr : framed(stamp);
    while (!parkedDuringWait_ && !player_.offer(frame)) {
        events_.pollOperator();
        if (parkedDuringWait_) break;
        if (!ShowLock::ofThisThread()) poll();
        const ShowLock::Outside unlocked;
        player_.waitForRoom(kRoomWaitMs);
    }
    waiting_ = false;
    pass_.clear();
}

void NetworkConverter::figurePoint(int x, int y, int blankBit) {
    // The figure is drawn lit: the network converters carry no blanking line to invert.
    (void)blankBit;
    point(x, y, 2);
    if (pass_.size() >= kFigureChunk && player_.wantsFrame() &&
        player_.offer(model::makeFrame(pass_, pps_)))
        pass_.clear();
    poll();
}

void NetworkConverter::park() {
    pass_.clear();
    if (waiting_) parkedDuringWait_ = true;
    if (showClock_) showClock_->restart();
    player_.park();
}

void NetworkConverter::setCalibration(const ColourCalibration& calibration) {
    const ColourCalibration c = clamped(calibration);
    colourShift_ = c.shift;
    player_.setColourLevels(levelsOf(c));
}

void NetworkConverter::setPointRate(int ppsPosition) {
    if (ppsPosition <= 0) return;
    pps_ = static_cast<std::uint32_t>(ppsPosition) * 10;
    player_.setPointRate(pps_);
}

}  // namespace lumivex
