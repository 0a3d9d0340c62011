#pragma once
#include "platform/controls/Control.h"

namespace lumivex {

// A push button or a menu item. "Press" runs the click action; an operator's click reaches it
// only while the control is enabled (a disabled item cannot be chosen).
class Button : public Control {
public:
    Button(std::string name, std::string caption)
        : Control(std::move(name)), caption_(std::move(caption)) {}

    const std::string& caption() const { return caption_; }
    void setCaption(std::string c) {
        caption_ = std::move(c);
        changed.notify();
    }
    bool checked() const { return checked_; }
    void setChecked(bool c) {
        if (c == checked_) return;
        checked_ = c;
        changed.notify();
    }

    void press() {
        if (onClick) onClick();
    }
    // The operator's click: ignored while the control or the menu it belongs to is disabled.
    bool click() {
        if (!operable()) return false;
        press();
        return true;
    }
    bool operable() const {
        for (const Button* b = this; b; b = b->menu)
            if (!b->enabled()) return false;
        return true;
    }
    // The menu a menu item belongs to.
    Button* menu = nullptr;

    std::function<void()> onClick;

    // Whether the operator can choose it (its menu included).
    std::string scriptValue() const override { return operable() ? "enabled" : "disabled"; }
    std::optional<std::string> refuseScriptClick() const override { return std::nullopt; }

protected:
    // The operator's click, so also ignored while the menu it belongs to is disabled.
    void takeScriptClick() override { click(); }

private:
    std::string caption_;
    bool checked_ = false;
};

using MenuItem = Button;

}  // namespace lumivex
