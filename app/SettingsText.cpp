/*
 * Helpers for settings kept as text: they split it into lines, trim and read values, and word
 * values and ranges for messages, with an empty optional meaning unreadable text.
 */
#include "app/SettingsText.h"

#include <algorithm>

#include "platform/Errors.h"

namespace lumivex::settingstext {

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string quoted(const std::string& s) { return "'" + quotedName(s) + "'"; }

std::optional<long long> wholeNumber(const std::string& s) {
    // Skips one leading sign; a sign alone or an empty string then has no digits and is refused.
    std::size_t i = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
    if (i >= s.size()) return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        // Capping at every digit keeps v * 10 from overflowing however long the number:
        // 9999999999999 gives 1000000000000, which a caller's range check can still refuse.
        v = std::min(v * 10 + (s[i] - '0'), 1000000000000LL);
    }
    return s[0] == '-' ? -v : v;
}

// Case matters and blanks are not skipped: "Yes" or "1 " gives nullopt.
std::optional<bool> flag(const std::string& s) {
    if (s == "1" || s == "yes" || s == "on" || s == "true") return true;
    if (s == "0" || s == "no" || s == "off" || s == "false") return false;
    return std::nullopt;
}

std::string range(long long lo, long long hi) {
    return std::to_string(lo) + ".." + std::to_string(hi);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A final line break adds no empty line, but blank lines between others stay: "a\r\n\nb\n"
    // gives "a", "", "b".
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

}  // namespace lumivex::settingstext
