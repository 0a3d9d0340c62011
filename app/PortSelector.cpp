#include "app/PortSelector.h"

namespace lumivex {

void PortSelector::useVirtual(int base) {
    real_.reset();
    virtual_.setBase(base);
    router_.use(&virtual_);
    panel_.setHint("Output to the virtual converter (no parallel port opened)");
}

void PortSelector::select(int base) {
    if (base == 999) {
        panel_.setHint("Output to the EasyLase USB converter");
        return;
    }
    if (base < 0 || base > 65533) {
        dialogs_.messageBox("The port address " + std::to_string(base) +
                                " is not a parallel port address; the virtual converter is used.",
                            MessageKind::Warning, Buttons::Ok);
        useVirtual(base);
        return;
    }
    if (kind_ == "virtual") {
        useVirtual(base);
        return;
    }
    std::string error;
    const std::string kind = kind_.empty() ? "ppdev" : kind_;
    real_.reset();  // release the old port before claiming another
    real_ = opener_ ? opener_(kind, base, error) : nullptr;
    if (real_) {
        router_.use(real_.get());
        panel_.setHint("Output to " + real_->describe());
        return;
    }
    if (!kind_.empty())
        dialogs_.messageBox(error + "\r\nThe virtual converter is used.", MessageKind::Warning, Buttons::Ok);
    useVirtual(base);
}

}  // namespace lumivex
