#include "form/RemoteReach.h"

#include <algorithm>

namespace lumivex {

namespace {

using U = RemoteReach::Use;

// Left off on purpose (the operator's alone), among others: cb14 "Enable Output" (centres and
// parks the converter), cb37 "Invert Blank" (a wiring setting: it lights what is blanked), cb2
// and cb6 (the preview), cb35 "Key Preview", cb38 "Switch-PCB" and cb15 (hardware), UpDown1
// (the fog's length, a setting), cb32 "Play after Cue" (a setting of the player), midikeyoffset,
// the timecode and tempo sources, the editor (sb1, cb34, rb1..rb14, cb1, cb39, tb3, Button3..5,
// Button26, Button27), Monitor OFF, every file, Motlist and live-key file button (Load, Save,
// Clear, Delete) and every menu item.
const std::vector<RemoteReach> kList = {
    // Output: start, stop, blackout, arming
    {"Button1", U::Click, false, "Start: plays the show"},
    {"Button2", U::Click, false, "Stop: parks the beam"},
    {"BlackoutButton", U::Click, false, "BLACKOUT: every converter dark"},
    {"ArmButton", U::Click, false, "Arm output after a blackout"},
    // Output sliders
    {"sb2", U::Set, false, "point rate (PPS)"},
    {"sb3", U::Set, false, "blank point repeats"},
    {"sb4", U::Set, false, "delay between two pictures"},
    {"sb6", U::Set, false, "rotation speed"},
    {"sb7", U::Set, false, "M-Delay: the Lissajous figure's pacing"},
    {"sb8", U::Set, false, "horizontal mirror speed"},
    {"sb9", U::Set, false, "vertical mirror speed"},
    {"sb16", U::Set, false, "master gain"},
    {"sb17", U::Set, false, "pumping"},
    {"tb2", U::Set, false, "largest rotation arc"},
    // Effects
    {"cb3", U::Set, false, "Rotate left"},
    {"cb33", U::Set, false, "Rotate right"},
    {"cb4", U::Set, false, "Hor. Mirror"},
    {"cb5", U::Set, false, "Vert. Mirror"},
    {"cb9", U::Set, false, "Invert X"},
    {"cb10", U::Set, false, "Invert Y"},
    {"cb11", U::Set, false, "Swap X / Y"},
    // Show switching: random and BPM changes, the bank switches
    {"cb13", U::Set, false, "Random show changes"},
    {"sb14", U::Set, false, "seconds between random changes"},
    {"UpDown2", U::Set, false, "BPM"},
    {"cb31", U::Set, false, "Override Random with BPM"},
    {"bs9", U::Set, false, "bank switch None"},
    {"bs1", U::Set, false, "bank switch 1"},
    {"bs2", U::Set, false, "bank switch 2"},
    {"bs3", U::Set, false, "bank switch 3"},
    {"bs4", U::Set, false, "bank switch 4"},
    {"bs5", U::Set, false, "bank switch 5"},
    {"bs6", U::Set, false, "bank switch 6"},
    {"bs7", U::Set, false, "bank switch 7"},
    {"bs8", U::Set, false, "bank switch 8"},
    // The Lissajous figure: checking "Enable " draws it lit at once
    {"cb12", U::Set, true, "Lissajous figure on (only while the output runs) or off"},
    {"sb10", U::Set, false, "Lissajous Fx"},
    {"sb11", U::Set, false, "Lissajous Fy"},
    {"sb12", U::Set, false, "Lissajous Ux"},
    {"sb13", U::Set, false, "Lissajous Uy"},
    // The song: what plays it on resumes a Motlist that follows it, which starts the output
    {"Button10", U::Click, true, "song Play"},
    {"Button11", U::Click, false, "song Pause"},
    {"Button12", U::Click, false, "song Stop"},
    {"Button13", U::Click, false, "Set Cue"},
    {"Button14", U::Click, true, "Cue +50"},
    {"Button15", U::Click, true, "Cue -50"},
    {"Button23", U::Click, true, "Cue +5"},
    {"Button24", U::Click, true, "Cue -5"},
    {"Button16", U::Click, true, "Jmp Cue"},
    {"Button25", U::Click, true, "10 sec -->"},
    {"Button28", U::Click, true, "<-- 10 sec"},
    // The Motlist and the tempo
    {"Button17", U::Click, true, "Play MP3+MOT"},
    {"Button18", U::Click, false, "Stop MP3+MOT"},
    {"ButtonTap", U::Click, false, "Tap tempo"},
};

}  // namespace

const std::vector<RemoteReach>& remoteReachList() { return kList; }

const RemoteReach* remoteReach(const std::string& control) {
    const auto it = std::find_if(kList.begin(), kList.end(),
                                 [&](const RemoteReach& r) { return control == r.control; });
    return it == kList.end() ? nullptr : &*it;
}

std::string remoteRefusal(const std::string& control, int value, bool outputRunning) {
    const RemoteReach* r = remoteReach(control);
    if (!r) return remoteText(control) + " may not be reached by remote control";
    const bool switchesOn = r->use == RemoteReach::Use::Click || value != 0;
    if (r->startsOutput && switchesOn && !outputRunning)
        return control + " would light the parked output: press Start first";
    return {};
}

std::string remoteText(const std::string& text, std::size_t maxBytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == maxBytes) return out + "\u2026";
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c > 0x7E) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace lumivex
