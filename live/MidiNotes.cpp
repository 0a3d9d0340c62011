#include "live/MidiNotes.h"

#include <utility>

#include "platform/Errors.h"
#include "platform/ScopeExit.h"

namespace lumivex {

std::string MidiNotes::binary(uint8_t b) {
    std::string s;
    for (int i = 7; i >= 0; --i) s.push_back((b >> i) & 1 ? '1' : '0');
    return s;
}

void MidiNotes::resetStartValues() {
    keyOffset = kStartKeyOffset;
    lastNote = 0;
}

void MidiNotes::chooseQuietly(int index) {
    const auto handler = std::exchange(form_.ComboMidiIn.onChange, nullptr);
    const ScopeExit restore{[&] { form_.ComboMidiIn.onChange = handler; }};
    form_.ComboMidiIn.setItemIndex(index);
}

void MidiNotes::openDevice(int n) {
    if (open) {
        s_.midi.reset();
        s_.midi.close();
        open = false;
    }
    // Messages arrive as window events: they are queued and handled on the window thread.
    open = s_.midi.open(n, [this](uint32_t m) { message(m); });
}

void MidiNotes::FormShow() {
    openDevice(0);
    if (open) {
        std::vector<std::string> names;
        const int count = s_.midi.deviceCount();
        for (int i = 0; i < count; ++i) names.push_back(s_.midi.productName(i).substr(0, 32));
        form_.ComboMidiIn.setItems(names);
        chooseQuietly(names.empty() ? -1 : 0);  // filling the list chooses no device
    }
    startInput();
}

void MidiNotes::FormClose() {
    if (!open) return;
    s_.midi.stop();
    s_.midi.reset();
    s_.midi.close();
    open = false;
}

void MidiNotes::ComboMidiInChange() {
    const int i = form_.ComboMidiIn.itemIndex();
    if (i < 0) {
        FormClose();
        return;
    }
    openDevice(i);
    startInput();
}

void MidiNotes::inputLost(const std::string& text) {
    open = false;
    chooseQuietly(-1);  // clearing the choice opens and closes nothing
    throw OperatorError(text);
}

void MidiNotes::midikeyoffsetChange() {
    showPosition(form_.Panel56, form_.midikeyoffset);
    keyOffset = form_.midikeyoffset.position();
}

void MidiNotes::message(uint32_t packed) {
    const auto status = static_cast<uint8_t>(packed & 0xFF);
    if (status >= 0xF0) return;  // system messages, MIDI clock among them
    decode(status, static_cast<uint8_t>((packed >> 8) & 0xFF),
           static_cast<uint8_t>((packed >> 16) & 0xFF));
}

void MidiNotes::decode(uint8_t status, uint8_t d1, uint8_t d2) {
    form_.PanelMidiIn1.setCaption(binary(status));
    form_.PanelMidiIn2.setCaption(binary(d1));
    form_.PanelMidiIn3.setCaption(binary(d2));
    struct Captions {
        const char *status, *data1, *data2;
    };
    static const Captions table[7] = {{"Note Off: ", "Tonnummer: ", "Velocity-Wert: "},
                                      {"Note On: ", "Tonnummer: ", "Velocity-Wert: "},
                                      {"Poly Pressure: ", "Tonnummer: ", "Druck-Wert: "},
                                      {"Control Change: ", "Contr.-Nr: ", "Contr.-Stellung: "},
                                      {"Program Change: ", "Progr.-Nr: ", nullptr},
                                      {"Mono Pressure: ", "Druck-Wert: ", nullptr},
                                      // Single-byte text: the o with two dots is the byte 0xF6.
                                      {"Pitch Wheel: ", "Tonh\xF6he LSB: ", "Tonh\xF6he MSB: "}};
    const int kind = (status >> 4) - 8;
    if (kind < 0) return;  // a running-status data byte, not a channel message
    const Captions& c = table[kind];
    form_.PanelMidiInStatus.setCaption(std::string(c.status) + std::to_string(status & 0xF0));
    form_.PanelMidiInChannel.setCaption("Channel: " + std::to_string(status & 0x0F));
    const bool taken = bound && bound(status, d1, d2);
    if (c.data1) {
        form_.PanelMidiInDB1.setCaption(std::string(c.data1) + std::to_string(d1));
        if (!taken) noteStep(d1, std::string(c.data1) == "Tonnummer: ");
    } else {
        form_.PanelMidiInDB1.setCaption("---");
    }
    form_.PanelMidiInDB2.setCaption(c.data2 ? std::string(c.data2) + std::to_string(d2) : "---");
}

void MidiNotes::noteStep(uint8_t d1, bool isNote) {
    if (deferIfLoading(state_, [this, d1, isNote] { noteStep(d1, isNote); })) return;
    ShowLoadGuard guard(state_);
    if (d1 == lastNote || !isNote) return;
    const int index = d1 - keyOffset;
    if (index < 0 || index >= form_.FileListBox1.count()) return;
    const std::string path = joinPath(form_.FileListBox1.folder(), form_.FileListBox1.item(index));
    lastNote = d1;
    if (!s_.files.exists(path)) return;
    switching_.midiSwitch(path, {[this] {
                                     if (open) {
                                         s_.midi.stop();
                                         s_.midi.reset();
                                     }
                                 },
                                 [this] {
                                     if (open) {
                                         s_.midi.reset();
                                         s_.midi.start();
                                     }
                                 }});
}

}  // namespace lumivex
