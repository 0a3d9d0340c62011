#pragma once
// What the settings files beside the main one share in reading their key=value text: trimming,
// quoting a value in a message, whole numbers, on/off flags, ranges as told, and lines.
#include <optional>
#include <string>
#include <vector>

namespace lumivex::settingstext {

std::string trim(const std::string& s);
// 'value', with what cannot be shown escaped, for a message.
std::string quoted(const std::string& s);
// A decimal whole number: an optional sign and digits, nothing else. Numbers too large for the
// fields are held at +-10^12 (they are clamped anyway).
std::optional<long long> wholeNumber(const std::string& s);
// 1/0, yes/no, on/off, true/false.
std::optional<bool> flag(const std::string& s);
// "LO..HI".
std::string range(long long lo, long long hi);
// The text as lines, each without its line end (LF or CR LF).
std::vector<std::string> lines(const std::string& text);

}  // namespace lumivex::settingstext
