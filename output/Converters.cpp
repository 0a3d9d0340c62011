#include "output/Converters.h"

namespace lumivex {

Converter& Converters::current() {
    if (state_.portBase == kUsbPortBase) return usb_;
    if (form_.cb38.checked()) return switchPcb_;
    return normal_;
}

void Converters::forEach(const std::function<void(Converter&)>& fn) {
    for (Converter* c : {static_cast<Converter*>(&normal_), static_cast<Converter*>(&switchPcb_),
                         static_cast<Converter*>(&usb_)})
        fn(*c);
}

void Converters::choosePort(int32_t base, const char* caption) {
    state_.portBase = base;
    form_.Panel8.setCaption(caption);
    if (onPortBaseChanged) onPortBaseChanged(base);
}

}  // namespace lumivex
