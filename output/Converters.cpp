#include "output/Converters.h"

namespace lumivex {

Converter& Converters::current() {
    if (networkInUse_) return *network_;
    if (state_.portBase == kUsbPortBase) return usb_;
    if (form_.cb38.checked()) return switchPcb_;
    return normal_;
}

void Converters::forEach(const std::function<void(Converter&)>& fn) {
    for (Converter* c : {static_cast<Converter*>(&normal_), static_cast<Converter*>(&switchPcb_),
                         static_cast<Converter*>(&usb_)})
        fn(*c);
    if (network_) fn(*network_);
}

void Converters::useNetwork(std::unique_ptr<NetworkConverter> converter) {
    retired_.reset();
    network_ = std::move(converter);
    networkInUse_ = network_ != nullptr;
    if (!network_) return;
    // The port menu's caption comes back when the network converter fails.
    const std::string portCaption = form_.Panel8.caption();
    form_.Panel8.setCaption(network_->name());
    network_->onFailed = [this, portCaption](const std::string& why) {
        networkInUse_ = false;
        networkFailure_ = why;
        form_.Panel8.setCaption(portCaption);
        if (onNetworkLost) onNetworkLost();
    };
}

void Converters::poll() {
    if (network_) network_->poll();
    // A failed converter is released from here, where none of its calls is running.
    if (network_ && !networkInUse_) retired_ = std::move(network_);
}

void Converters::choosePort(int32_t base, const char* caption) {
    state_.portBase = base;
    form_.Panel8.setCaption(caption);
    if (onPortBaseChanged) onPortBaseChanged(base);
}

}  // namespace lumivex
