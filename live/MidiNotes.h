#pragma once
// MIDI input: the device list, the key offset, every channel message decoded on the "MIDI"
// tab, and note messages that switch to a show of the file list.
#include <cstdint>
#include <functional>
#include <string>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "music/ShowSwitching.h"
#include "platform/Platform.h"

namespace lumivex {

class MidiNotes {
public:
    struct Services {
        MidiInput& midi;
        EventPump& events;
        FileSystem& files;
    };
    MidiNotes(TForm1& form, OutputState& state, ShowSwitching& switching, Services services)
        : form_(form), state_(state), switching_(switching), s_(services) {}

    void FormShow();
    void FormClose();
    void ComboMidiInChange();
    void midikeyoffsetChange();
    // A short message arriving (status in bits 0-7, data 1 in 8-15, data 2 in 16-23).
    void message(uint32_t packed);
    // The MIDI service went away under the open device, which the input has closed: no device
    // stays chosen, so that choosing one (the same as before, too) opens it afresh, and the
    // text reaches the operator as an OperatorError.
    [[noreturn]] void inputLost(const std::string& text);

    static std::string binary(uint8_t b);
    // Start-up's values: the key offset of the offset slider's design value, no note yet.
    void resetStartValues();

    // Asked first for every channel message: true when a MIDI binding took it (MIDI learn), and
    // then a note chooses no show.
    std::function<bool(uint8_t status, uint8_t d1, uint8_t d2)> bound;

    static constexpr int kStartKeyOffset = 36;
    bool open = false;
    int keyOffset = kStartKeyOffset;
    uint16_t lastNote = 0;

private:
    void openDevice(int n);
    // Sets the device box's choice without running its change handler.
    void chooseQuietly(int index);
    void decode(uint8_t status, uint8_t d1, uint8_t d2);
    void noteStep(uint8_t d1, bool isNote);
    void startInput() {
        if (open) s_.midi.start();
    }
    TForm1& form_;
    OutputState& state_;
    ShowSwitching& switching_;
    Services s_;
};

}  // namespace lumivex
