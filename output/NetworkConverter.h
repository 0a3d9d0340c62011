#pragma once
// A network converter (Ether Dream or IDN) behind the converter interface. A picture pass is
// collected point by point, each grid point mapped onto the full-resolution point
// (model/Grid.h), and handed over whole as a frame at its end to the converter's player, which
// plays it from a thread of its own (see FramePlayer): the window thread never waits on the
// network. The end of a pass waits only while the player still holds the pass before, sleeping
// between rounds of events, so the output loop runs at the converter's own point rate without
// spinning a core.
//
// A failure of the converter (no answer, a refusal, an emergency stop, an underflow, a lost
// connection) is a state, not an end: the player reconnects by itself, and the window thread is
// told each change of the state (onStatus) to show it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "output/Converter.h"
#include "output/FramePlayer.h"
#include "output/NetStream.h"
#include "output/ShowClock.h"
#include "output/net/NetPoint.h"
#include "platform/Platform.h"

namespace lumivex {

class NetworkConverter final : public Converter {
public:
    // name: how the operator knows the converter ("Ether Dream 10.0.0.5:7765"). threaded: the
    // player runs on a thread of its own (a real run); otherwise poll() steps it on the clock
    // (a simulation). options: the player's hold time and pauses between attempts to reconnect.
    NetworkConverter(std::unique_ptr<NetStream> stream, std::string name, SystemClock& clock,
                     EventPump& events, bool threaded = true,
                     FramePlayer::Options options = FramePlayer::Options{});
    ~NetworkConverter() override;

    // Starts the connection and the player; false (with error()) when it cannot even begin.
    bool open(const std::string& host, std::uint16_t port);
    const std::string& name() const { return name_; }
    // The key of its projection zone: the device as the command line names it.
    const std::string& zoneKey() const { return zoneKey_; }
    void setZoneKey(std::string key) { zoneKey_ = std::move(key); }
    // Whether the converter is away now (the player reconnects it).
    bool failed() const { return status_.state == FramePlayer::State::Reconnecting; }
    const std::string& error() const { return player_.error(); }
    const FramePlayer::Status& status() const { return status_; }
    FramePlayer& player() { return player_; }
    // The time on the player's clock, µs.
    std::int64_t clockUs();
    // Steps the player in a simulation and tells changes of its state; called at every round of
    // event processing.
    void poll();
    // Plays in step with the other converters of the show: each pass is stamped with the show
    // clock they share, and handed over when the clock comes to it (see ShowClock). Without
    // one, a pass is handed over when the converter has started on the one before.
    void setShowClock(std::shared_ptr<ShowClock> clock) { showClock_ = std::move(clock); }
    // Whether a call of it is running (the end of a pass waiting for room).
    bool busy() const { return waiting_; }

    void beginPass() override;
    void point(int x, int y, int colour) override;
    void endPass() override;
    // The figure is collected in chunks and handed over whenever the player takes one.
    void figurePoint(int x, int y, int blankBit) override;
    void park() override;
    void halt() override { park(); }
    // From any thread: the player stops the converter at its next round.
    void emergencyPark() override { player_.emergencyStop(); }
    void lastWord() override { player_.sayLastWord(); }
    void stop() override { park(); }
    void setPointRate(int ppsPosition) override;
    // The channel levels go to the player; the colour shift is applied to each pass here, on
    // the window thread, before the pass is handed over.
    void setCalibration(const ColourCalibration& calibration) override;
    bool mayBeLit() const override { return player_.mayBeLit(); }
    bool lights(int colour) const override { return isLit(static_cast<std::uint8_t>(colour)); }
    bool playsFrames() const override { return true; }
    std::uint64_t framesPlayed() const override { return player_.played(); }
    std::int64_t frameLengthUs() const override { return player_.frameUs(); }
    int pointsPerSecond() const override { return static_cast<int>(pps_); }
    // Whether the end of a pass waits for the player to take it: the converter that paces the
    // show does; an output beside it hands the newest pass over and goes on.
    void setPaces(bool paces) { paces_ = paces; }

    // Told on the window thread when the player's state changes.
    std::function<void(const FramePlayer::Status&)> onStatus;
    // Told every point handed to the converter, as the show made it, for the laser display.
    std::function<void(const NetPoint&)> onPoint;

private:
    std::int64_t nowUs();

    std::string name_;
    SystemClock& clock_;
    EventPump& events_;
    bool threaded_;
    FramePlayer player_;
    FramePlayer::Status status_;
    std::vector<model::Point> pass_;
    // The pass made a frame: the points go with the point rate and the stamp.
    model::FramePtr framed(std::int64_t stampUs);
    std::string zoneKey_;
    int colourShift_ = 0;
    std::shared_ptr<ShowClock> showClock_;
    std::uint32_t pps_ = 20000;
    bool parkedDuringWait_ = false;
    bool waiting_ = false;
    bool paces_ = true;
};

}  // namespace lumivex
