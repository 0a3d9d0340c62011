#pragma once
// Base of the headless control model: every control of the main window has a name, an enabled
// flag and a list of observers that a view (the Qt window) uses to mirror the control.
#include <functional>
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

private:
    std::string name_;
    std::string hint_;
    bool enabled_ = true;
};

}  // namespace lumivex
