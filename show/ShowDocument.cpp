#include "show/ShowDocument.h"

#include "platform/Errors.h"

namespace lumivex {

const std::string& ShowDocument::line(int i) const {
    if (!holds(i)) throw IndexError(i);
    return lines_[static_cast<size_t>(i)];
}

void ShowDocument::setLine(int i, std::string text) {
    if (!holds(i)) throw IndexError(i);
    lines_[static_cast<size_t>(i)] = std::move(text);
}

void ShowDocument::insertLine(int i) {
    if (i < 0 || i > count()) throw IndexError(i);
    lines_.insert(lines_.begin() + i, std::string{});
}

void ShowDocument::deleteLine(int i) {
    if (!holds(i)) throw IndexError(i);
    lines_.erase(lines_.begin() + i);
}

}  // namespace lumivex
