#include "show/ShowHeader.h"

#include "platform/Numbers.h"

namespace lumivex {

int pumpingValue(const std::string& line4) {
    const std::string part = line4.size() > 10 ? line4.substr(10, 4) : std::string{};
    return parseInteger(part);
}

std::string effectFlags(bool rotateLeft, bool horMirror, bool vertMirror, bool rotateRight) {
    std::string s;
    for (bool b : {rotateLeft, horMirror, vertMirror, rotateRight}) s += b ? '1' : '0';
    return s + "000000";
}

std::optional<int> bankSwitchFromHeader(const std::string& line9) {
    const std::string first = line9.substr(0, 3);
    if (first.empty()) return 0;
    static const char* texts[] = {"0", "1", "2", "4", "8", "16", "32", "64", "128"};
    for (int i = 0; i < 9; ++i)
        if (first == texts[i]) return i;
    return std::nullopt;
}

}  // namespace lumivex
