#pragma once
// The fixed forms of two header lines: line 4 (four effect flags, six reserved zeros, a blank
// and the pumping value) and line 9 (the bank switch value).
#include <optional>
#include <string>

namespace lumivex {

namespace header {
inline constexpr int kPointRate = 0, kBlankRepeats = 1, kPointCount = 2, kPictureCount = 3,
                     kEffects = 4, kFrameDelay = 5, kHorMirrorSpeed = 6, kVertMirrorSpeed = 7,
                     kRotationSpeed = 8, kBankSwitch = 9, kRotationArc = 10;
}

// Character `index` (0-based, 0..3) of line 4 checks its box when it is "1".
inline bool effectFlag(const std::string& line4, int index) {
    return static_cast<int>(line4.size()) > index && line4[static_cast<size_t>(index)] == '1';
}

// Characters 11 to 14 of line 4 (the blank and up to three digits) as the pumping value.
// Throws ConversionError quoting them when they are not a number.
int pumpingValue(const std::string& line4);

// The flags part and then the whole of line 4, as a save writes them.
std::string effectFlags(bool rotateLeft, bool horMirror, bool vertMirror, bool rotateRight);
inline std::string effectLine(const std::string& flags, int pumping) {
    return flags + " " + std::to_string(pumping);
}

// Which bank switch button line 9 selects: 0 for "None" (bs9), 1..8 for bs1..bs8; nullopt
// when the text matches none and the selection stays as it is.
std::optional<int> bankSwitchFromHeader(const std::string& line9);

// The header text of a switch value (0, 1, 2, 4 ... 128).
inline std::string bankSwitchText(int value) { return std::to_string(value); }

}  // namespace lumivex
