#include "output/UsbConverter.h"

#include "model/Grid.h"
#include "output/ColourCalibration.h"
#include "output/NetStream.h"
#include "output/usb/EasyLaseStream.h"
#include "platform/ShowLock.h"

namespace lumivex {

namespace {
// The end of a pass sleeps this long at most between rounds of events while it waits for room.
constexpr int kRoomWaitMs = 5;
}  // namespace

void UsbConverter::playFromThread(EasyLaseLibrary& library, EventPump& events,
                                  std::function<std::int64_t()> nowUs) {
    events_ = &events;
    player_ = std::make_unique<FramePlayer>(std::make_unique<NetStreamOf<EasyLaseStream>>(library),
                                            std::move(nowUs));
    player_->setColourLevels(levels_);
    player_->setPointRate(usb_.frameRate);
    player_->open("USB EasyLase", 0);  // the library has nothing to open: it cannot fail
    player_->start();
}

void UsbConverter::setCalibration(const ColourCalibration& calibration) {
    const ColourCalibration c = clamped(calibration);
    colourShift_ = c.shift;
    levels_ = levelsOf(c);
    if (player_) player_->setColourLevels(levels_);
}

void UsbConverter::setPointRate(int ppsPosition) {
    usb_.frameRate = static_cast<uint16_t>(ppsPosition * 10);
    if (player_) player_->setPointRate(usb_.frameRate);
}

void UsbConverter::beginPass() {
    usb_.levels = levels_;
    usb_.emptyFrame();
    usb_.droppedRecords = 0;
    pass_.clear();
}

void UsbConverter::point(int x, int y, int colour) {
    if (!player_) {
        usb_.appendPoint(x, y, colour);
        return;
    }
    // A frame holds at most 1250 records: the converter plays the first 1250 points of the pass.
    if (pass_.size() >= static_cast<std::size_t>(Easylase::kMaxRecords)) {
        ++usb_.droppedRecords;
        return;
    }
    pass_.push_back(model::fromGrid({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                     static_cast<std::uint8_t>(colour)}));
}

void UsbConverter::endPass() {
    const bool asOutput = output_ && !usb_.maySend();
    if (!player_) {
        usb_.shiftColours(colourShift_);
        if (asOutput)
            usb_.sendFrameAsOutput();
        else
            usb_.sendFrame();
        return;
    }
    if (!asOutput && !usb_.maySend()) return;
    // The frame carries the rate and the TTL word it was made with.
    shiftColours(pass_, colourShift_);
    const std::size_t n = pass_.size();
    model::Frame made{std::move(pass_), usb_.frameRate, -1};
    made.ttl = static_cast<std::uint16_t>(usb_.ttlWord());
    pass_ = {};
    pass_.reserve(n);
    const model::FramePtr frame = std::make_shared<const model::Frame>(std::move(made));
    if (asOutput) {
        player_->offerLatest(frame);
        return;
    }
    waiting_ = true;
    haltedDuringWait_ = false;
    // A Stop while the show's thread waited (outside the lock) ends the wait before the offer.
    while (!haltedDuringWait_ && !player_->offer(frame)) {
        events_->pollOperator();
        if (haltedDuringWait_ || !usb_.maySend()) break;
        // The show's thread waits without the show lock: the window's events go on meanwhile.
        const ShowLock::Outside unlocked;
        player_->waitForRoom(kRoomWaitMs);
    }
    waiting_ = false;
}

void UsbConverter::halt() {
    if (!player_) {
        usb_.stop();
        return;
    }
    if (waiting_) haltedDuringWait_ = true;
    pass_.clear();
    player_->park();
}

}  // namespace lumivex
