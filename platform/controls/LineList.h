#pragma once
#include <string>
#include <vector>

#include "platform/controls/Control.h"

namespace lumivex {

// An in-memory list of text lines (a multi-line text box's lines, the settings list, the live
// list, the Motlist). Reading past the end yields empty text and writing past the end stores
// nothing, unlike the show document, which reports an index error.
class LineList : public Control {
public:
    explicit LineList(std::string name) : Control(std::move(name)) {}

    int count() const { return static_cast<int>(lines_.size()); }
    std::string get(int i) const {
        if (i < 0 || i >= count()) return {};
        return lines_[static_cast<size_t>(i)];
    }
    void set(int i, std::string text) {
        if (i < 0 || i >= count()) return;
        lines_[static_cast<size_t>(i)] = std::move(text);
        changed.notify();
    }
    void append(std::string text) {
        lines_.push_back(std::move(text));
        changed.notify();
    }
    void clear() {
        lines_.clear();
        changed.notify();
    }
    void assign(std::vector<std::string> lines) {
        lines_ = std::move(lines);
        changed.notify();
    }
    const std::vector<std::string>& lines() const { return lines_; }

    // The lines on one line, each break written as the two characters \n.
    std::string scriptValue() const override {
        std::string s;
        for (size_t i = 0; i < lines_.size(); ++i) s += (i ? "\\n" : "") + lines_[i];
        return s;
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace lumivex
