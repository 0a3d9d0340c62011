#include "output/Output.h"

#include "output/BeamTap.h"  // beam tap

namespace lumivex {

Output::Output(OutputSettings settings, std::string zoneKey,
               std::unique_ptr<NetworkConverter> owned)
    : settings_(std::move(settings)),
      zoneKey_(std::move(zoneKey)),
      owned_(std::move(owned)),
      converter_(owned_.get()),
      watchdogMs_(settings_.watchdogMs) {
    path_.guard().setLimitUs(settings_.scanGuardUs);
    converter_->setCalibration(settings_.colour);
}

Output::Output(OutputSettings settings, std::string zoneKey, Converter& shared)
    : settings_(std::move(settings)),
      zoneKey_(std::move(zoneKey)),
      converter_(&shared),
      watchdogMs_(settings_.watchdogMs) {
    path_.guard().setLimitUs(settings_.scanGuardUs);
    converter_->setCalibration(settings_.colour);
}

Output::Output(std::string name) : converter_(nullptr), watchdogMs_(0) {
    settings_.name = std::move(name);
    settings_.enabled = true;
    path_.setWatchdog(&pointWatchdog_);
}

void Output::setSettings(const OutputSettings& settings) {
    const bool wasEnabled = settings_.enabled;
    const std::string device = settings_.device;
    settings_ = settings;
    settings_.device = device;
    path_.guard().setLimitUs(settings_.scanGuardUs);
    watchdogMs_.store(settings_.watchdogMs, std::memory_order_relaxed);
    converter_->setCalibration(settings_.colour);
    if (wasEnabled && !settings_.enabled) park();
}

void Output::point(int x, int y, int colour, std::int64_t durationUs) {
    path_.point(*converter_, x, y, colour, durationUs);
}

void Output::figurePoint(int x, int y, int blankBit, std::int64_t durationUs) {
    path_.figurePoint(*converter_, x, y, blankBit, durationUs);
}

void Output::endPass(std::int64_t pointUs) {
    // A converter that replays the frame draws the move from its last point back to its first.
    if (replays_) path_.closeFrame(*converter_, pointUs);
    converter_->endPass();
    // Beam tap: the pass as this output's converter took it, for its tile.
    if (choice_) return;
    if (TapChannel* c = BeamTap::currentOutput(name()))
        c->publish(static_cast<std::uint32_t>(converter_->pointsPerSecond()));
}

void Output::border(std::int64_t pointUs) {
    static constexpr int kSteps = 16;
    static constexpr int kWhite = 14, kBlank = 1;
    static constexpr int corners[5][2] = {{0, 0}, {255, 0}, {255, 255}, {0, 255}, {0, 0}};
    point(0, 0, kBlank, pointUs);
    for (int edge = 0; edge < 4; ++edge)
        for (int step = 1; step <= kSteps; ++step) {
            const int x =
                corners[edge][0] + (corners[edge + 1][0] - corners[edge][0]) * step / kSteps;
            const int y =
                corners[edge][1] + (corners[edge + 1][1] - corners[edge][1]) * step / kSteps;
            point(x, y, kWhite, pointUs);
        }
}

void Output::park() {
    path_.reset();
    // Beam tap: a pass cut short.
    if (TapChannel* c = choice_ ? nullptr : BeamTap::currentOutput(name())) c->discard();
    converter_->park();
    pointWatchdog_.parked();
}

bool Output::checkWatchdog(std::int64_t nowMs) {
    const std::int64_t limitMs = watchdogMs_.load(std::memory_order_relaxed);
    const std::uint64_t played = converter_->framesPlayed();
    if (limitMs <= 0 || played == 0 || played != seenPlayed_ || seenAtMs_ < 0 ||
        !converter_->mayBeLit()) {
        seenPlayed_ = played;
        seenAtMs_ = nowMs;
        return false;
    }
    if (nowMs - seenAtMs_ <= limitMs + converter_->frameLengthUs() / 1000) return false;
    converter_->emergencyPark();
    actedAtMs_.store(nowMs, std::memory_order_relaxed);
    acted_.fetch_add(1, std::memory_order_relaxed);
    // Once: the next look starts afresh.
    seenAtMs_ = -1;
    return true;
}

std::string Output::stateText() const {
    if (!settings_.enabled) return "Disabled";
    if (!failed_.empty()) return "Failed: " + failed_;
    if (owned_) {
        const FramePlayer::Status& s = owned_->status();
        switch (s.state) {
            case FramePlayer::State::Reconnecting:
                return "Reconnecting: " + s.why;
            case FramePlayer::State::Playing:
                return "Playing";
            case FramePlayer::State::Connecting:
                return "Connecting";
            case FramePlayer::State::NoFrames:
                return "Takes no frames";
            default:
                return "Parked";
        }
    }
    return converter_->mayBeLit() ? "Playing" : "Parked";
}

int Output::pointRate() const { return converter_->mayBeLit() ? converter_->pointsPerSecond() : 0; }

}  // namespace lumivex
