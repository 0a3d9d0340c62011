#include "params/Catalogue.h"

namespace lumivex {

namespace {

// Ranges and start values are the controls' own (form/TForm1.h): the window and the parameter
// hold the same value at every moment, so they must clamp alike. "persist" marks what Save
// Settings writes to 3.1.dat. Checked against a freshly built window and the settings file by
// the tests.
// clang-format off
const std::vector<ParamEntry> kCatalogue = {
    // Output
    {"output.enabled",        "cb14", 0, 1,    1,   false, "Enable Output: off, nothing is written to the parallel port (a change centres and parks the beam)"},
    {"output.switchPcb",      "cb38", 0, 1,    0,   true,  "Switch-PCB: the switch board wiring of the parallel port (colour and bank switches)"},
    {"output.pointRate",      "sb2",  1, 2000, 150, true,  "PPS: the point rate, in 10 points per second"},
    {"output.blankRepeats",   "sb3",  0, 20,   7,   true,  "how often a blanked point is repeated"},
    {"output.invertBlank",    "cb37", 0, 1,    0,   true,  "Invert Blank: the blanking line (or, with Switch-PCB, the colour code) inverted"},
    {"show.pictureDelay",     "sb4",  0, 100,  10,  false, "the delay between two pictures, in 100 ms"},
    // Effects
    {"effects.rotationSpeed", "sb6",  1, 33,   1,   true,  "the rotation's speed (1 fastest)"},
    {"effects.mirrorHSpeed",  "sb8",  1, 100,  1,   true,  "the horizontal mirror's speed"},
    {"effects.mirrorVSpeed",  "sb9",  1, 100,  1,   true,  "the vertical mirror's speed"},
    {"effects.masterGain",    "sb16", 1, 100,  100, true,  "the master gain: the picture's size in %"},
    {"effects.pumping",       "sb17", 0, 30,   0,   false, "pumping: the picture pulses in size (0 off)"},
    {"effects.rotationArc",   "tb2",  0, 360,  360, false, "the largest rotation arc in degrees, in steps of 5 (360: full turns)"},
    {"effects.rotateLeft",    "cb3",  0, 1,    0,   false, "Rotate left (unchecks Rotate right)"},
    {"effects.rotateRight",   "cb33", 0, 1,    0,   false, "Rotate right (unchecks Rotate left)"},
    {"effects.mirrorH",       "cb4",  0, 1,    0,   false, "Hor. Mirror"},
    {"effects.mirrorV",       "cb5",  0, 1,    0,   false, "Vert. Mirror"},
    {"effects.invertX",       "cb9",  0, 1,    0,   true,  "Invert X"},
    {"effects.invertY",       "cb10", 0, 1,    0,   true,  "Invert Y"},
    {"effects.swapXY",        "cb11", 0, 1,    0,   true,  "Swap X / Y"},
    // The preview on the window's canvas
    {"preview.enabled",       "cb2",  0, 1,    1,   false, "Output to Screen: the canvas shows the points played"},
    {"preview.everyPicture",  "cb6",  0, 1,    1,   false, "Every Pic: the canvas redraws every pass, not only each new picture"},
    // The Lissajous figure
    {"lissajous.enabled",     "cb12", 0, 1,    0,   false, "the Lissajous figure on or off (on only while the output runs)"},
    {"lissajous.frequencyX",  "sb10", 1, 1000, 810, false, "Fx: the figure's horizontal frequency"},
    {"lissajous.frequencyY",  "sb11", 1, 1000, 800, false, "Fy: the figure's vertical frequency"},
    {"lissajous.amplitudeX",  "sb12", 1, 100,  100, false, "Ux: the figure's width"},
    {"lissajous.amplitudeY",  "sb13", 1, 100,  100, false, "Uy: the figure's height"},
    {"lissajous.delay",       "sb7",  0, 20,   0,   true,  "M-Delay: the figure's pacing"},
    // Show changes
    {"show.random",           "cb13", 0, 1,    0,   false, "Random: random show changes"},
    {"show.randomSeconds",    "sb14", 1, 60,   1,   false, "the seconds between random show changes"},
    {"show.bpm",              "UpDown2", 0, 155, 136, false, "the BPM counter"},
    {"show.bpmOverridesRandom", "cb31", 0, 1,  0,   false, "Override Random with BPM: the random changes fall on the beat"},
    // The bank switches: one of them is on (setting one on turns the others off)
    {"switches.none",         "bs9",  0, 1,    1,   false, "bank switch None"},
    {"switches.bank1",        "bs1",  0, 1,    0,   false, "bank switch 1"},
    {"switches.bank2",        "bs2",  0, 1,    0,   false, "bank switch 2"},
    {"switches.bank3",        "bs3",  0, 1,    0,   false, "bank switch 3"},
    {"switches.bank4",        "bs4",  0, 1,    0,   false, "bank switch 4"},
    {"switches.bank5",        "bs5",  0, 1,    0,   false, "bank switch 5"},
    {"switches.bank6",        "bs6",  0, 1,    0,   false, "bank switch 6"},
    {"switches.bank7",        "bs7",  0, 1,    0,   false, "bank switch 7"},
    {"switches.bank8",        "bs8",  0, 1,    0,   false, "bank switch 8"},
};
// clang-format on

}  // namespace

const std::vector<ParamEntry>& lumivexParamCatalogue() { return kCatalogue; }

void addLumivexParams(ParamSet& params) {
    for (const ParamEntry& e : kCatalogue)
        params.add(e.name, e.alias, e.min, e.max, e.def, e.persist);
}

ParamSet lumivexParams() {
    ParamSet params;
    addLumivexParams(params);
    return params;
}

}  // namespace lumivex
