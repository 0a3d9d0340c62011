#pragma once
#include "platform/controls/Control.h"

namespace lumivex {

// A slider, scroll bar or track bar: an integer position within [min, max]. Setting a position
// clamps it; the change handler runs only when the position actually changes.
class Slider : public Control {
public:
    Slider(std::string name, int min, int max, int position);

    int position() const { return position_; }
    int min() const { return min_; }
    int max() const { return max_; }
    void setPosition(int p);
    // Changing the range clamps the position (and runs the handler if that moves it).
    void setRange(int min, int max);

    std::function<void()> onChange;

    std::string scriptValue() const override { return std::to_string(position_); }
    std::optional<std::string> refuseScriptValue(long long) const override { return std::nullopt; }

protected:
    void takeScriptValue(int value) override { setPosition(value); }

private:
    int min_, max_, position_;
};

}  // namespace lumivex
