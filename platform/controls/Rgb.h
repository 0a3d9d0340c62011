#pragma once
// A colour as red, green and blue components, and the window colours the core names.
namespace lumivex {

// Colour of a panel or of a pen, as red, green, blue components.
struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace colours {
// The window's own panel colour ("button face"). The preview draws blank strokes in it.
inline constexpr Rgb kFace{240, 240, 240};
inline constexpr Rgb kRed{255, 0, 0};
}  // namespace colours

}  // namespace lumivex
