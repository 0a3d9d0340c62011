#pragma once
// The EasyLase USB converter as a converter: each pass builds one frame (a blank point's
// repetitions included) and a complete pass sends it; the converter plays the frame at the frame
// rate by itself, so the host does not pace the points.
//
// On a real run the frames go to the converter from the frame scheduler's thread (FramePlayer
// over an EasyLaseStream, a device of the frame swap kind): the pass is collected as points of
// full resolution (each grid point mapped exactly, model/Grid.h), at most the 1250 a frame holds,
// its colours shifted, and handed over at its end as a frame with its rate and TTL word; the
// stream makes the records. The end of a pass waits, running events, only while the frame before
// has not yet gone; the converter's own pace is the output's. A simulation builds the records as
// the pass goes (Easylase) and sends each frame from the show at the end of its pass, on the
// virtual clock.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "model/Point.h"
#include "output/Converter.h"
#include "output/Easylase.h"
#include "output/FramePlayer.h"

namespace lumivex {

class UsbConverter final : public Converter {
public:
    explicit UsbConverter(Easylase& usb) : usb_(usb) {}

    // From now on the frames are played from the scheduler's thread, on the clock nowUs; events
    // run while the end of a pass waits for room.
    void playFromThread(EasyLaseLibrary& library, EventPump& events,
                        std::function<std::int64_t()> nowUs);
    FramePlayer* player() { return player_.get(); }
    // The converter plays as an output beside the port menu's choice: its frames go out whatever
    // that choice, and the end of a pass never waits for it.
    void setOutput(bool on) { output_ = on; }
    bool output() const { return output_; }

    void beginPass() override;
    void point(int x, int y, int colour) override;
    void endPass() override;
    // The figure is not sent to the USB converter.
    void figurePoint(int, int, int) override {}
    // The converter shows only whole frames: it is stopped, never parked point by point.
    void park() override {}
    void halt() override;
    // The converter would play its last frame on and on: it is stopped (from any thread, a
    // signal handler included: the player's atomics).
    void emergencyPark() override {
        if (player_)
            player_->emergencyStop();
        else
            usb_.stop();
    }
    // A dying program: the stop reaches the converter before the handler goes on (the player's
    // thread sends it, waited for a bounded while).
    void lastWord() override {
        if (player_)
            player_->sayLastWord();
        else
            usb_.stop();
    }
    void stop() override {}
    void setPointRate(int ppsPosition) override;
    // The channel levels go into the records of the next pass (a simulation's as it builds them,
    // the stream's from the next frame on); the colour shift moves the colours of the finished
    // pass at its end.
    void setCalibration(const ColourCalibration& calibration) override;
    bool hostPaced() const override { return false; }
    // From its own thread, the converter blanks by itself when frames stop coming.
    bool playsFrames() const override { return player_ != nullptr; }
    bool mayBeLit() const override { return player_ && player_->mayBeLit(); }
    // framesPlayed() stays 0: the converter repeats its frame by itself and the library does not
    // tell the repeats, so an output's watchdog leaves it to the player's hold time and its check
    // of a converter that takes no frames.
    // A record carries red, green and blue from the colour bits 2, 4 and 8.
    bool lights(int colour) const override { return (colour & 14) != 0; }
    void darkFigurePoint(int, int, int) override {}
    void holdForDialog(bool on) {
        if (player_) player_->holdForDialog(on);
    }

private:
    Easylase& usb_;
    EventPump* events_ = nullptr;
    std::unique_ptr<FramePlayer> player_;
    std::vector<model::Point> pass_;  // a real run's pass
    bool waiting_ = false;
    bool haltedDuringWait_ = false;
    bool output_ = false;
    int colourShift_ = 0;
    ColourLevels levels_;  // for the next pass: a pass is built with one set of levels
};

}  // namespace lumivex
