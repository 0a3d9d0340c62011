#include "show/ShowDocument.h"

#include "platform/Errors.h"

namespace lumivex {

const std::string& ShowDocument::line(int i) const {
    if (!holds(i)) throw IndexError(i);
    return lines_[static_cast<size_t>(i)];
}

void ShowDocument::setLine(int i, std::string text) {
    if (!holds(i)) throw IndexError(i);
    std::string& line = lines_[static_cast<size_t>(i)];
    if (line == text) return;  // the same text again changes nothing
    line = std::move(text);
    ++revision_;
}

void ShowDocument::insertLine(int i) {
    if (i < 0 || i > count()) throw IndexError(i);
    lines_.insert(lines_.begin() + i, std::string{});
    ++revision_;
}

void ShowDocument::deleteLine(int i) {
    if (!holds(i)) throw IndexError(i);
    lines_.erase(lines_.begin() + i);
    ++revision_;
}

}  // namespace lumivex
