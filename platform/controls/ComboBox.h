#pragma once
#include <string>
#include <vector>

#include "platform/controls/Control.h"

namespace lumivex {

// A drop-down list; the change handler runs when the chosen index changes (-1: none chosen).
class ComboBox : public Control {
public:
    explicit ComboBox(std::string name) : Control(std::move(name)) {}

    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items) {
        items_ = std::move(items);
        if (index_ >= static_cast<int>(items_.size())) index_ = -1;
        changed.notify();
    }
    int itemIndex() const { return index_; }
    void setItemIndex(int i) {
        if (i < -1 || i >= static_cast<int>(items_.size())) i = -1;
        if (i == index_) return;
        index_ = i;
        changed.notify();
        if (onChange) onChange();
    }

    std::function<void()> onChange;

    std::string scriptValue() const override { return std::to_string(index_); }
    std::optional<std::string> refuseScriptValue(long long) const override { return std::nullopt; }

protected:
    void takeScriptValue(int value) override { setItemIndex(value); }

private:
    std::vector<std::string> items_;
    int index_ = -1;
};

// The tabbed page control: the index of the tab shown; the change handler runs only on an
// operator's change of tab.
class PageControl : public Control {
public:
    PageControl(std::string name, std::vector<std::string> tabs, int active)
        : Control(std::move(name)), tabs_(std::move(tabs)), active_(active) {}
    const std::vector<std::string>& tabs() const { return tabs_; }
    int activePage() const { return active_; }
    void showPage(int i) {
        if (i < 0 || i >= static_cast<int>(tabs_.size()) || i == active_) return;
        active_ = i;
        changed.notify();
    }
    void operatorSelect(int i) {
        int before = active_;
        showPage(i);
        if (active_ != before && onChange) onChange();
    }
    std::function<void()> onChange;

    std::string scriptValue() const override { return std::to_string(active_); }
    std::optional<std::string> refuseScriptValue(long long) const override { return std::nullopt; }

protected:
    // A scripted tab is the operator's choice of tab.
    void takeScriptValue(int value) override { operatorSelect(value); }

private:
    std::vector<std::string> tabs_;
    int active_;
};

}  // namespace lumivex
