#pragma once
#include <algorithm>

#include "platform/controls/Control.h"

namespace lumivex {

// Up/down arrows with a position in [min, max] and no wrap-around. A step runs the click
// handler only when it moves the position.
class UpDown : public Control {
public:
    UpDown(std::string name, int min, int max, int position)
        : Control(std::move(name)), min_(min), max_(max), position_(position) {}

    int position() const { return position_; }
    int min() const { return min_; }
    int max() const { return max_; }
    void setPosition(int p) {
        p = std::clamp(p, min_, max_);
        if (p == position_) return;
        position_ = p;
        changed.notify();
        if (onClick) onClick();
    }
    void stepUp() { setPosition(position_ + 1); }
    void stepDown() { setPosition(position_ - 1); }

    std::function<void()> onClick;

    std::string scriptValue() const override { return std::to_string(position_); }
    std::optional<std::string> refuseScriptValue(long long) const override { return std::nullopt; }

protected:
    void takeScriptValue(int value) override { setPosition(value); }

private:
    int min_, max_, position_;
};

}  // namespace lumivex
