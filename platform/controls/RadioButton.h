#pragma once
#include <vector>

#include "platform/controls/Control.h"

namespace lumivex {

class RadioButton;

// The buttons of one group exclude each other.
class RadioGroup {
public:
    void add(RadioButton& b) { buttons_.push_back(&b); }
    const std::vector<RadioButton*>& buttons() const { return buttons_; }
    RadioButton* selected() const;

private:
    std::vector<RadioButton*> buttons_;
};

// A radio button: checking it unchecks the others of its group and runs its click handler; a
// button unchecked by the group runs nothing, and checking the selected button changes nothing.
class RadioButton : public Control {
public:
    RadioButton(std::string name, std::string caption, RadioGroup& group, bool checked = false)
        : Control(std::move(name)), caption_(std::move(caption)), group_(group), checked_(checked) {
        group_.add(*this);
    }

    bool checked() const { return checked_; }
    void setChecked(bool c) {
        if (c == checked_) return;
        if (c) {
            for (RadioButton* other : group_.buttons()) {
                if (other != this && other->checked_) {
                    other->checked_ = false;
                    other->changed.notify();
                }
            }
        }
        checked_ = c;
        changed.notify();
        if (c && onClick) onClick();
    }
    // An operator's click always selects the button.
    void click() { setChecked(true); }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string c) {
        caption_ = std::move(c);
        changed.notify();
    }

    std::function<void()> onClick;

    std::string scriptValue() const override { return checked_ ? "1" : "0"; }
    std::optional<std::string> refuseScriptValue(long long value) const override {
        return refuseUnlessOnOff(value);
    }
    std::optional<std::string> refuseScriptClick() const override { return std::nullopt; }

protected:
    void takeScriptValue(int value) override { setChecked(value == 1); }
    void takeScriptClick() override { click(); }

private:
    std::string caption_;
    RadioGroup& group_;
    bool checked_;
};

inline RadioButton* RadioGroup::selected() const {
    for (RadioButton* b : buttons_)
        if (b->checked()) return b;
    return nullptr;
}

}  // namespace lumivex
