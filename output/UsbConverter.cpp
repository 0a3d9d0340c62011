/*
 * Ends a pass by shifting the finished frame's colours, then sends the frame directly or, with a
 * player, offers it to the player's mailbox, where a halt during the wait for room must also end
 * that wait.
 */
#include "output/UsbConverter.h"

#include "output/ColourCalibration.h"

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
        // The result is ignored: if the mailbox is still full, this frame is dropped rather than
        // waited for.
        player_->offer(usb_.frame.data(), usb_.frameLength, usb_.frameRate,
                       static_cast<std::uint16_t>(usb_.ttlWord()));
        return;
    }
    if (!usb_.maySend()) return;
    const auto ttl = static_cast<std::uint16_t>(usb_.ttlWord());
    waiting_ = true;
    haltedDuringWait_ = false;
    while (!player_->offer(usb_.frame.data(), usb_.frameLength, usb_.frameRate, ttl)) {
        events_->pollOperator();
        // A halt from an event has just emptied the mailbox; without this check the next offer
        // would succeed and play the old frame after the stop.
        if (haltedDuringWait_ || !usb_.maySend()) break;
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
