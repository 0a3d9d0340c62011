#pragma once
// Runs an action when a scope ends, however it ends (a return or an exception): restoring a flag,
// a handler or a control that the scope changed.
//
//     running_ = true;
//     const ScopeExit lower{[this] { running_ = false; }};
#include <utility>

namespace lumivex {

template <class Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

}  // namespace lumivex
