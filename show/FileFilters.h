#pragma once
// The filters of the open and save dialogs: shows, bitmaps, live key lists, songs and Motlists.
namespace lumivex {

inline constexpr const char* kOpenFilter =
    "Mot Files ( *.mot )|*.mot|BMP|*.bmp|Live Settings|*.ldt|MP3|*.mp3|MTM Files|*.mtm";
inline constexpr const char* kSaveFilter =
    "Mot Files ( *.mot )|*.mot|All Files |*.*|Live Settings|*.ldt|MP3|*.mp3|MTM Files|*.mtm";

}  // namespace lumivex
