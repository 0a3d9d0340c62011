#include "platform/controls/Slider.h"

#include <algorithm>

namespace lumivex {

Slider::Slider(std::string name, int min, int max, int position)
    : Control(std::move(name)), min_(min), max_(max), position_(std::clamp(position, min, max)) {}

void Slider::setPosition(int p) {
    p = std::clamp(p, min_, max_);
    if (p == position_) return;
    position_ = p;
    changed.notify();
    if (onChange) onChange();
}

void Slider::setRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    changed.notify();
    setPosition(position_);
}

}  // namespace lumivex
