#include "app/PortSelector.h"

#include <string_view>

#include "form/OutputState.h"

namespace lumivex {

namespace {
// Added to the port panel's caption while the virtual converter stands in for the port.
constexpr std::string_view kVirtualMark = " (virtual)";
bool marked(const std::string& caption) { return caption.ends_with(kVirtualMark); }
}  // namespace

void PortSelector::useVirtual(int base) {
    real_.reset();
    virtual_.setBase(base);
    router_.use(&virtual_);
    panel_.setHint("Output to the virtual converter (no parallel port opened)");
    // The caption names the address the settings ask for; it also says that no port behind it
    // is driven.
    if (!marked(panel_.caption())) panel_.setCaption(panel_.caption() + std::string(kVirtualMark));
}

void PortSelector::select(int base) {
    if (base == 999) {
        panel_.setHint("Output to the EasyLase USB converter");
        return;
    }
    if (base < 0 || base > kMaxPortBase) {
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
        router_.use(real_.get(), true);
        const std::string& caption = panel_.caption();
        if (marked(caption))
            panel_.setCaption(caption.substr(0, caption.size() - kVirtualMark.size()));
        panel_.setHint("Output to " + real_->describe());
        return;
    }
    if (!kind_.empty())
        dialogs_.messageBox(error + "\r\nThe virtual converter is used.", MessageKind::Warning,
                            Buttons::Ok);
    useVirtual(base);
}

}  // namespace lumivex
