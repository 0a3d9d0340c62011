#pragma once
// Base of the headless control model: every control of the main window has a name, an enabled
// flag and a list of observers that a view (the Qt window) uses to mirror the control.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/Rgb.h"

namespace lumivex {

// Listeners told after a control's visible state changed. A view updates itself from the
// control and never writes back from inside a notification, so changes never echo.
class Observers {
public:
    using Listener = std::function<void()>;
    void add(Listener l) { listeners_.push_back(std::move(l)); }
    void notify() const {
        for (const auto& l : listeners_) l();
    }

private:
    std::vector<Listener> listeners_;
};

class Control {
public:
    explicit Control(std::string name) : name_(std::move(name)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) {
        if (e == enabled_) return;
        enabled_ = e;
        changed.notify();
    }
    const std::string& hint() const { return hint_; }
    void setHint(std::string h) { hint_ = std::move(h); }

    Observers changed;

    // The script console's operator. "print NAME" writes scriptValue() (empty text for a control
    // without a value). "set NAME VALUE" and "click NAME" are checked when the script is read:
    // a control that takes no such value or no click gives the console's message for it. A
    // scripted value or click is the operator's: a disabled control ignores it.
    virtual std::string scriptValue() const { return {}; }
    virtual std::optional<std::string> refuseScriptValue(long long) const {
        return name() + " has no value to set";
    }
    virtual std::optional<std::string> refuseScriptClick() const {
        return name() + " cannot be clicked";
    }
    void scriptSet(int value) {
        if (enabled()) takeScriptValue(value);
    }
    void scriptClick() {
        if (enabled()) takeScriptClick();
    }

protected:
    // What a scripted value or click does to an enabled control that takes it.
    virtual void takeScriptValue(int) {}
    virtual void takeScriptClick() {}
    // The scripted value of a control that is on or off: 1 or 0.
    std::optional<std::string> refuseUnlessOnOff(long long value) const {
        if (value == 0 || value == 1) return std::nullopt;
        return name() + " takes 1 or 0";
    }

private:
    std::string name_;
    std::string hint_;
    bool enabled_ = true;
};

}  // namespace lumivex
