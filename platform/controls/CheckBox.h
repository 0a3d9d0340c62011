#pragma once
#include "platform/controls/Control.h"

namespace lumivex {

// A check box: setting its state from code runs the click handler when the state changes, as an
// operator's click does; an operator's click toggles it.
class CheckBox : public Control {
public:
    CheckBox(std::string name, std::string caption, bool checked = false)
        : Control(std::move(name)), caption_(std::move(caption)), checked_(checked) {}

    bool checked() const { return checked_; }
    void setChecked(bool c) {
        if (c == checked_) return;
        checked_ = c;
        changed.notify();
        if (onClick) onClick();
    }
    void click() { setChecked(!checked_); }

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
    bool checked_;
};

}  // namespace lumivex
