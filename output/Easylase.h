#pragma once
// The EasyLase USB converter: the frame of 8-byte point records built by each picture pass,
// its sending with the TTL word, the stop, and the start-up check.
#include <array>
#include <cstdint>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/net/ColourLevels.h"
#include "output/usb/EasyLaseStream.h"
#include "platform/Platform.h"

namespace lumivex {

class Easylase {
public:
    static constexpr int kFrameBytes = easylase::kFrameBytes;
    static constexpr int kRecordBytes = easylase::kRecordBytes;
    static constexpr int kMaxRecords = easylase::kMaxRecords;  // 1250

    Easylase(TForm1& form, OutputState& state, EasyLaseLibrary& library)
        : form_(form), state_(state), library_(library) {}

    // Start-up check: the port panel keeps the face colour when a converter is present and the
    // USB converter is selected, and turns red otherwise.
    void check();
    void emptyFrame() { frameLength = 0; }
    // Appends one record. A frame holds at most 1250 records: a record beyond that is dropped
    // (the converter plays the first 1250 points of the pass), never written past the buffer.
    bool appendPoint(int x, int y, int colour);
    void sendFrame();
    // The frame to a converter that plays as an output beside the port menu's choice: only the
    // converter's own readiness is asked. Whether it went.
    bool sendFrameAsOutput();
    // Whether a frame may go to the converter: the USB converter is the port menu's choice and
    // was found at start-up (the checks of sendFrame that read the window's state).
    bool maySend() const;
    // The TTL word that goes with a frame: the low byte of the switch value.
    int ttlWord() const { return state_.switchValue & 255; }
    void stop();

    // Moves the colour bytes of the frame's records by shift records around the frame (the
    // output's colour shift: record i takes the colours of record i + shift); the positions stay.
    void shiftColours(int shift);

    // The eight bytes of one record. Red, green and blue are the high bytes of the calibrated
    // levels (on where the colour code's bit 2, 4 or 8 is set, off where not: 255 and 0 by
    // default); the fourth byte is 255 where bit 16 is set, else 0, whatever the calibration.
    static std::array<uint8_t, 8> record(int x, int y, int colour,
                                         const ColourLevels& levels = ColourLevels{}) {
        return easylase::record(x, y, colour, levels);
    }

    int cardNumber = 0;
    std::array<uint8_t, kFrameBytes> frame{};
    uint16_t frameLength = 0;
    uint16_t frameRate = 0;
    uint16_t ttl = 0;
    int droppedRecords = 0;  // records of the last pass beyond the frame's capacity
    ColourLevels levels;     // the output's colour calibration, for the records appended next

private:
    TForm1& form_;
    OutputState& state_;
    EasyLaseLibrary& library_;
};

}  // namespace lumivex
