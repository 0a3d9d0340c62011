#pragma once
#include "platform/controls/Control.h"

namespace lumivex {

// A display panel or a label: a caption and a background colour; a panel may take clicks.
class Panel : public Control {
public:
    Panel(std::string name, std::string caption, Rgb colour = colours::kFace)
        : Control(std::move(name)), caption_(std::move(caption)), colour_(colour) {}

    const std::string& caption() const { return caption_; }
    void setCaption(std::string c) {
        if (c == caption_) return;
        caption_ = std::move(c);
        changed.notify();
    }
    Rgb colour() const { return colour_; }
    void setColour(Rgb c) {
        if (c == colour_) return;
        colour_ = c;
        changed.notify();
    }
    void click() {
        if (onClick) onClick();
    }

    std::function<void()> onClick;

    std::string scriptValue() const override { return caption_; }
    std::optional<std::string> refuseScriptClick() const override { return std::nullopt; }

protected:
    void takeScriptClick() override { click(); }

private:
    std::string caption_;
    Rgb colour_;
};

using Label = Panel;

}  // namespace lumivex
