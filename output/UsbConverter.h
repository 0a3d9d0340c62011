#pragma once
// The EasyLase USB converter as a converter: each pass builds one frame of records (a blank
// point's repetitions included) and a complete pass sends it; the converter plays the frame at
// the frame rate by itself, so the host does not pace the points.
//
// On a real run the frames go to the converter from a thread of its own (UsbFramePlayer): the
// end of a pass hands the frame over and waits, running events, only while the frame before
// has not yet gone; the converter's own pace is the output's. A simulation sends each frame
// from the window thread at the end of its pass, on the virtual clock.
#include <chrono>
#include <functional>
#include <memory>

#include "output/Converter.h"
#include "output/Easylase.h"
#include "output/UsbFramePlayer.h"

namespace lumivex {

class UsbConverter final : public Converter {
public:
    explicit UsbConverter(Easylase& usb) : usb_(usb) {}

    // From now on the frames are played from a thread of their own; events run while the end of
    // a pass waits for room.
    void playFromThread(EasyLaseLibrary& library, EventPump& events,
                        std::function<std::int64_t()> nowUs) {
        events_ = &events;
        player_ = std::make_unique<UsbFramePlayer>(library, std::move(nowUs));
    }
    UsbFramePlayer* player() { return player_.get(); }
    // The converter plays as an output beside the port menu's choice: its frames go out whatever
    // that choice, and the end of a pass never waits for it.
    void setOutput(bool on) { output_ = on; }
    bool output() const { return output_; }

    void beginPass() override {
        usb_.levels = levels_;
        usb_.emptyFrame();
        usb_.droppedRecords = 0;
    }
    void point(int x, int y, int colour) override { usb_.appendPoint(x, y, colour); }
    void endPass() override;
    // The figure is not sent to the USB converter.
    void figurePoint(int, int, int) override {}
    // The converter shows only whole frames: it is stopped, never parked point by point.
    void park() override {}
    void halt() override;
    // The converter would play its last frame on and on: it is stopped.
    void emergencyPark() override {
        if (player_)
            player_->emergencyStop();
        else
            usb_.stop();
    }
    void stop() override {}
    void setPointRate(int ppsPosition) override {
        usb_.frameRate = static_cast<uint16_t>(ppsPosition * 10);
    }
    // The channel levels go into the records of the next pass as it builds them; the colour shift
    // moves the colours of the finished frame's records at the end of the pass. The player's thread
    // only sends the records it is handed.
    void setCalibration(const ColourCalibration& calibration) override;
    bool hostPaced() const override { return false; }
    // From its own thread, the converter blanks by itself when frames stop coming.
    bool playsFrames() const override { return player_ != nullptr; }
    bool mayBeLit() const override { return player_ && player_->mayBeLit(); }
    // A record carries red, green and blue from the colour bits 2, 4 and 8.
    bool lights(int colour) const override { return (colour & 14) != 0; }
    void darkFigurePoint(int, int, int) override {}
    void holdForDialog(bool on) {
        if (player_) player_->holdForDialog(on);
    }

private:
    Easylase& usb_;
    EventPump* events_ = nullptr;
    std::unique_ptr<UsbFramePlayer> player_;
    bool waiting_ = false;
    bool haltedDuringWait_ = false;
    bool output_ = false;
    int colourShift_ = 0;
    ColourLevels levels_;  // for the next pass: a pass is built with one set of levels
};

}  // namespace lumivex
