#include "app/ParamBinding.h"

#include <functional>
#include <stdexcept>

namespace lumivex {

struct ParamBinding::Link {
    Param& param;
    Control& control;
    std::function<int()> read;       // the control's value: a position, or 1/0
    std::function<void(int)> write;  // set from code: the handler runs when the value changes
    int observer = 0;

    // The control's value into the parameter (a no-op when they agree).
    void fromControl() { param.set(read()); }
    // The parameter's value into the control. Should the control's handler move it again (the
    // rotation arc snaps to steps of 5), its `changed` observer brings the parameter along.
    void toControl(int v) {
        if (read() != v) write(v);
    }
};

namespace {

// How to read and write a control of the kinds a parameter can mirror; false for another kind.
bool accessors(Control& c, std::function<int()>& read, std::function<void(int)>& write, int& lo,
               int& hi) {
    if (auto* s = dynamic_cast<Slider*>(&c)) {
        read = [s] { return s->position(); };
        write = [s](int v) { s->setPosition(v); };
        lo = s->min(), hi = s->max();
    } else if (auto* u = dynamic_cast<UpDown*>(&c)) {
        read = [u] { return u->position(); };
        write = [u](int v) { u->setPosition(v); };
        lo = u->min(), hi = u->max();
    } else if (auto* b = dynamic_cast<CheckBox*>(&c)) {
        read = [b] { return b->checked() ? 1 : 0; };
        write = [b](int v) { b->setChecked(v != 0); };
        lo = 0, hi = 1;
    } else if (auto* r = dynamic_cast<RadioButton*>(&c)) {
        read = [r] { return r->checked() ? 1 : 0; };
        write = [r](int v) { r->setChecked(v != 0); };
        lo = 0, hi = 1;
    } else {
        return false;
    }
    return true;
}

}  // namespace

ParamBinding::ParamBinding(TForm1& form, ParamSet& params) {
    for (const auto& p : params.all()) {
        Control* c = form.find(p->alias());
        std::function<int()> read;
        std::function<void(int)> write;
        int lo = 0, hi = 0;
        if (!c || !accessors(*c, read, write, lo, hi))
            throw std::logic_error("parameter " + p->name() + ": '" + p->alias() +
                                   "' is no slider, arrows, check box or radio button");
        if (lo != p->min() || hi != p->max())
            throw std::logic_error("parameter " + p->name() + ": range " +
                                   std::to_string(p->min()) + ".." + std::to_string(p->max()) +
                                   ", its control " + p->alias() + " " + std::to_string(lo) + ".." +
                                   std::to_string(hi));
        links_.push_back(std::make_unique<Link>(Link{*p, *c, std::move(read), std::move(write)}));
    }
    for (const auto& l : links_) {
        Link* link = l.get();
        link->fromControl();
        link->observer = link->param.observe([link](int v) { link->toControl(v); });
        std::weak_ptr<bool> alive = alive_;
        link->control.changed.add([alive, link] {
            if (!alive.expired()) link->fromControl();
        });
    }
}

ParamBinding::~ParamBinding() {
    for (const auto& l : links_) l->param.unobserve(l->observer);
}

Control* ParamBinding::control(const Param& p) const {
    for (const auto& l : links_)
        if (&l->param == &p) return &l->control;
    return nullptr;
}

}  // namespace lumivex
