#pragma once
// The program's plain-text files (shows, settings, live lists, show lists): single-byte lines,
// each written with CR LF; on reading, CR LF, a lone CR or a lone LF ends a line.
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// Splits file bytes into lines. A last line without an end is still a line; an empty file gives
// no lines. Every byte other than CR and LF is kept as it is.
std::vector<std::string> splitLines(std::string_view bytes);

// Joins lines, each followed by CR LF (the last included).
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace lumivex
