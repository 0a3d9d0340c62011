#pragma once
// Point records: six characters, two hexadecimal digits each for colour code, X and Y.
#include <string>
#include <string_view>

namespace lumivex {

// The colour codes of a record: the blank bit, or the red, green and blue bits and their mixes.
// show/Colours.h gives each code its name and the colours the editor draws it in.
namespace colour {
inline constexpr int kBlank = 1, kRed = 2, kGreen = 4, kBlue = 8;
inline constexpr int kYellow = kRed | kGreen, kPurple = kRed | kBlue, kAqua = kGreen | kBlue,
                     kWhite = kRed | kGreen | kBlue;
}  // namespace colour

struct PointRecord {
    int colour = 0, x = 0, y = 0;
    friend bool operator==(const PointRecord&, const PointRecord&) = default;
};

inline constexpr int kRecordLength = 6;

// Number of whole records in a picture line; characters after the last whole record are ignored.
inline int pointCount(std::string_view line) {
    return static_cast<int>(line.size() / kRecordLength);
}

// Whether record k lies wholly inside the line.
inline bool hasRecord(std::string_view line, int k) {
    return k >= 0 && static_cast<size_t>(k + 1) * kRecordLength <= line.size();
}

// Decodes record k (counted from 0); throws ConversionError for a field that is not hexadecimal
// and IndexError when the line holds no whole record k.
PointRecord decodeRecord(std::string_view line, int k);

// Encodes colour code, X and Y (each 0..255) as six upper-case hexadecimal digits.
std::string encodeRecord(int colour, int x, int y);

inline void appendRecord(std::string& line, int colour, int x, int y) {
    line += encodeRecord(colour, x, y);
}

// Removes the last six characters (the last record); a line shorter than a record empties.
inline void removeLastRecord(std::string& line) {
    line.erase(line.size() >= kRecordLength ? line.size() - kRecordLength : 0);
}

}  // namespace lumivex
