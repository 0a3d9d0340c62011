#include "output/UsbConverter.h"

#include "output/ColourCalibration.h"
#include "platform/ShowLock.h"

namespace lumivex {

namespace {
// The end of a pass sleeps this long at most between rounds of events while it waits for room.
constexpr int kRoomWaitMs = 5;
}  // namespace

void UsbConverter::setCalibration(const ColourCalibration& calibration) {
    const ColourCalibration c = clamped(calibration);
    colourShift_ = c.shift;
    levels_ = levelsOf(c);
}

void UsbConverter::endPass() {
    usb_.shiftColours(colourShift_);
    const bool asOutput = output_ && !usb_.maySend();
    if (!player_) {
        if (asOutput)
            usb_.sendFrameAsOutput();
        else
            usb_.sendFrame();
        return;
    }
    if (asOutput) {
        player_->offer(usb_.frame.data(), usb_.frameLength, usb_.frameRate,
                       static_cast<std::uint16_t>(usb_.ttlWord()));
        return;
    }
    if (!usb_.maySend()) return;
    const auto ttl = static_cast<std::uint16_t>(usb_.ttlWord());
    waiting_ = true;
    haltedDuringWait_ = false;
    // A Stop while the show's thread waited (outside the lock) ends the wait before the offer.
    while (!haltedDuringWait_ &&
           !player_->offer(usb_.frame.data(), usb_.frameLength, usb_.frameRate, ttl)) {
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
    player_->stop();
}

}  // namespace lumivex
