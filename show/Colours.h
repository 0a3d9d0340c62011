#pragma once
// The table of the eight colour codes: each code's name (as its colour button says it) and the
// colours the editor canvas draws it in. Codes outside the table leave the pen as it is.
#include "platform/Platform.h"  // Rgb
#include "show/PointRecord.h"

namespace lumivex {

struct ColourEntry {
    int code;
    const char* name;
    Rgb pen;      // a stroke of the picture being edited
    Rgb preview;  // a stroke of the output's live preview
};

inline constexpr ColourEntry kColourTable[] = {
    {colour::kBlank, "Blank", Rgb{0, 0, 0}, colours::kFace},
    {colour::kRed, "Red", Rgb{255, 0, 0}, Rgb{255, 0, 0}},
    {colour::kGreen, "Green", Rgb{80, 252, 0}, Rgb{0, 128, 0}},
    {colour::kBlue, "Blue", Rgb{0, 0, 255}, Rgb{0, 0, 255}},
    {colour::kYellow, "Yellow", Rgb{255, 255, 0}, Rgb{255, 255, 0}},
    {colour::kPurple, "Purple", Rgb{128, 0, 128}, Rgb{128, 0, 128}},
    {colour::kAqua, "Aqua", Rgb{0, 255, 255}, Rgb{0, 255, 255}},
    {colour::kWhite, "White", Rgb{255, 255, 255}, Rgb{255, 255, 255}},
};

// The table's entry of a code, or nullptr for a code outside it.
inline const ColourEntry* colourEntry(int code) {
    for (const ColourEntry& e : kColourTable)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace lumivex
