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
    dropNetwork();
    network_ = std::move(converter);
    networkInUse_ = network_ != nullptr;
    if (!network_) return;
    // The port menu's caption comes back when the network converter fails.
    const std::string portCaption = form_.Panel8.caption(), portHint = form_.Panel8.hint();
    form_.Panel8.setCaption(network_->name());
    form_.Panel8.setHint("Output to the network converter " + network_->name());
    network_->onFailed = [this, portCaption, portHint](const std::string& why) {
        networkInUse_ = false;
        networkFailure_ = why;
        form_.Panel8.setCaption(portCaption);
        form_.Panel8.setHint(portHint);
        if (onNetworkLost) onNetworkLost();
    };
}

void Converters::dropNetwork() {
    if (!network_) return;
    if (networkInUse_) network_->park();
    networkInUse_ = false;
    network_->onFailed = nullptr;
    retired_.push_back(std::move(network_));
}

void Converters::poll() {
    if (network_) network_->poll();
    // A failed converter is put aside, and those put aside are released once none of their
    // calls is running (the end of a pass waits for room with events running).
    if (network_ && !networkInUse_) retired_.push_back(std::move(network_));
    std::erase_if(retired_, [](const std::unique_ptr<NetworkConverter>& c) { return !c->busy(); });
}

void Converters::choosePort(int32_t base, const char* caption) {
    dropNetwork();
    state_.portBase = base;
    form_.Panel8.setCaption(caption);
    if (onPortBaseChanged) onPortBaseChanged(base);
}

}  // namespace lumivex
