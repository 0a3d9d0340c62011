#pragma once
// The virtual frame converter: a frame converter without hardware, for an output the operator
// wants to see before a projector is there (its frames go to the laser display) and for the
// script console, whose trace records each frame it begins. It plays a frame at the point rate,
// then the same again until a new one comes, as a converter with a frame buffer does; a stop
// blanks it. hangUntil() makes it take nothing for a while, as a hung converter would (the
// output's watchdog must notice).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "output/NetStream.h"
#include "output/net/NetPoint.h"

namespace lumivex {

class VirtualFrameStream final : public NetStream {
public:
    bool open(const std::string& host, std::uint16_t port) override;
    void setPointRate(std::uint32_t pointsPerSecond) override { rate_ = pointsPerSecond; }
    bool submit(const model::Frame& frame) override;
    bool needsMore() const override { return !hasNext_; }
    bool poll(std::int64_t nowUs) override;
    void stop() override;
    void close() override {}
    const std::string& error() const override { return error_; }
    void setOnError(std::function<void(const std::string&)>) override {}
    std::int64_t napUs(std::int64_t nowUs) const override;
    std::uint64_t played() const override { return played_; }
    std::int64_t taken() const override { return static_cast<std::int64_t>(played_); }

    // Any thread: until nowUs reaches this, the converter takes nothing and plays nothing new.
    void hangUntil(std::int64_t us) { hangUntilUs_.store(us, std::memory_order_release); }

    // Told on the player's thread when a new frame begins to play (not its repeats), and when the
    // converter stops. The frame is told on the show's grid (model/Grid.h), whose points it came
    // from: the converter's "wire" is the grid point, byte for byte.
    std::function<void(const std::vector<NetPoint>& frame, std::uint32_t rate)> onFrame;
    std::function<void()> onStop;

private:
    std::uint32_t rate_ = 20000;
    std::vector<model::Point> playing_, next_;
    std::vector<NetPoint> told_;  // the frame that began, on the grid
    bool hasNext_ = false;
    std::int64_t frameEndUs_ = 0;
    std::uint64_t played_ = 0;
    std::atomic<std::int64_t> hangUntilUs_{0};
    std::string error_;
};

}  // namespace lumivex
