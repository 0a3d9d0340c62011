#pragma once
// Binds each named parameter to the window's control it mirrors (its alias), both ways, on the
// window thread:
// - the control's change sets the parameter (its atomic value, then its observers), through the
//   control's `changed` observers, so the handler wired to onChange/onClick stays as it is;
// - a parameter set from elsewhere (the script console, OSC) sets the control from code, so that
//   the control's handler runs exactly as when the operator moves it (it runs when the value
//   changes).
// Outside a set on the window thread the two hold the same value. Nothing echoes: each side is
// written only when it differs from the other, so a round ends as soon as they agree. There is
// no "busy" flag on purpose: a handler that moves its control again while it runs (the rotation
// arc snaps to steps of 5) must reach the parameter too.
#include <memory>
#include <vector>

#include "form/TForm1.h"
#include "params/Param.h"

namespace lumivex {

class ParamBinding {
public:
    // Binds every parameter of the set to the control its alias names; the control's value
    // wins at that moment. Throws std::logic_error for an alias that names no slider, arrows,
    // check box or radio button of the form, or a control whose range is not the parameter's.
    ParamBinding(TForm1& form, ParamSet& params);
    ~ParamBinding();
    ParamBinding(const ParamBinding&) = delete;
    ParamBinding& operator=(const ParamBinding&) = delete;

    // The control a parameter is bound to, or nullptr.
    Control* control(const Param& p) const;

private:
    struct Link;
    std::vector<std::unique_ptr<Link>> links_;
    // The controls' observers cannot be removed and may outlive the binding (they live as long
    // as the form): they hold this weakly and do nothing once it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumivex
