#include "output/Converters.h"

#include <cstdio>

#include "output/BeamTap.h"  // beam tap

namespace lumivex {

Converter& Converters::selected() {
    if (networkInUse_) return *network_;
    if (state_.portBase == kUsbPortBase) return usb_;
    if (port_.switchPcbWiring()) return switchPcb_;
    return normal_;
}

void Converters::forEach(const std::function<void(Converter&)>& fn) {
    fn(guarded_);
    for (Converter* c : {static_cast<Converter*>(&normal_), static_cast<Converter*>(&switchPcb_),
                         static_cast<Converter*>(&usb_)})
        fn(*c);
    if (network_) fn(*network_);
    for (const auto& o : outputs_)
        if (o->network()) fn(*o->network());
}

Output* Converters::addOutput(std::shared_ptr<Output> output, std::string& why) {
    if (output->name().empty()) {
        why = "An output needs a name.";
        return nullptr;
    }
    if (this->output(output->name())) {
        why = "There is an output named " + output->name() + " already.";
        return nullptr;
    }
    ReaderSlot<Output>* free = nullptr;
    for (ReaderSlot<Output>& slot : outputSlots_)
        if (!slot.load()) {
            free = &slot;
            break;
        }
    if (!free) {
        why = "There are " + std::to_string(kMaxOutputs) + " outputs already.";
        return nullptr;
    }
    Output* o = output.get();
    o->setZone(&zoneOf(o->zoneKey()));
    o->setDarkness([this, o] { return darkFor(*o); });
    if (o->network()) {
        o->network()->setPaces(false);
        // With outputs beside it, every frame converter of the show plays on one show clock.
        o->network()->setShowClock(showClock_);
        if (network_) network_->setShowClock(showClock_);
    }
    outputs_.push_back(std::move(output));
    outputStatus_.emplace_back();
    free->store(o);
    return o;
}

void Converters::removeOutput(const std::string& name) {
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        if (outputs_[i]->name() != name) continue;
        Output* o = outputs_[i].get();
        o->park();
        if (solo_ == o) solo_ = nullptr;
        if (identifying_ == o) identifying_ = nullptr;
        // No other thread reaches it once its slot is empty and no reader is inside; then the
        // list lets it go (freed now, unless a caller keeps it).
        for (ReaderSlot<Output>& slot : outputSlots_)
            if (slot.load() == o) slot.replace(nullptr);
        outputs_.erase(outputs_.begin() + static_cast<std::ptrdiff_t>(i));
        outputStatus_.erase(outputStatus_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

Output* Converters::output(const std::string& name) {
    for (const auto& o : outputs_)
        if (o->name() == name) return o.get();
    return nullptr;
}

bool Converters::solo(const std::string& name) {
    if (name.empty()) {
        solo_ = nullptr;
        return true;
    }
    Output* o = output(name);
    if (!o) return false;
    solo_ = o;
    return true;
}

bool Converters::identify(const std::string& name, std::int64_t ms) {
    Output* o = output(name);
    if (!o) return false;
    identifying_ = o;
    identifyFromUs_ = nowUs();
    identifyUntilUs_ = identifyFromUs_ + ms * 1000;
    return true;
}

void Converters::checkOutputs(std::int64_t nowMs) {
    for (ReaderSlot<Output>& slot : outputSlots_)
        slot.visit([nowMs](Output& o) { o.checkWatchdog(nowMs); });
}

long Converters::outputWatchdogActed() const {
    long n = 0;
    for (const auto& o : outputs_) n += o->watchdogActed();
    return n;
}

void Converters::useNetwork(std::shared_ptr<NetworkConverter> converter) {
    dropNetwork();
    network_ = std::move(converter);
    networkInUse_ = network_ != nullptr;
    if (!network_) return;
    networkZone_ = &zoneOf(network_->zoneKey());
    for (const auto& o : outputs_)
        if (o->network()) network_->setShowClock(showClock_);
    form_.Panel8.setCaption(network_->name());
    form_.Panel8.setHint("Output to the network converter " + network_->name());
    network_->onStatus = [this](const FramePlayer::Status& s) {
        const NetworkConverter& c = *network_;
        if (s.state == FramePlayer::State::Reconnecting) {
            form_.Panel8.setCaption(c.name() + " - reconnecting");
            form_.Panel8.setHint(s.why);
            form_.Panel8.setColour(colours::kRed);
        } else if (s.state == FramePlayer::State::NoFrames) {
            form_.Panel8.setCaption(c.name() + " - takes no frames");
            form_.Panel8.setHint("The converter has taken no frame for 1 s");
            form_.Panel8.setColour(colours::kRed);
        } else {
            form_.Panel8.setCaption(c.name());
            form_.Panel8.setHint("Output to the network converter " + c.name());
            form_.Panel8.setColour(colours::kFace);
        }
        if (onNetworkStatus) onNetworkStatus(c);
    };
}

void Converters::dropNetwork() {
    if (!network_) return;
    if (networkInUse_) network_->park();
    networkInUse_ = false;
    // No other thread reaches it once the converter in use is another and no reader is inside;
    // a call of it on the stack keeps its own reference (Guarded::endPass).
    inUse_.replace(&selected());
    network_->onStatus = nullptr;
    form_.Panel8.setColour(colours::kFace);
    network_.reset();
}

void Converters::poll() {
    if (network_) network_->poll();
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        NetworkConverter* n = outputs_[i]->network();
        if (!n) continue;
        n->poll();
        if (n->status().changes == outputStatus_[i].changes) continue;
        outputStatus_[i] = n->status();
        if (onOutputStatus) onOutputStatus(*outputs_[i]);
    }
}

ProjectionZone& Converters::zoneOf(const std::string& key) {
    const auto [it, added] = zones_.try_emplace(key);
    if (added && !damagedEverywhere_.empty()) it->second.setDamage(damagedEverywhere_);
    return it->second;
}

void Converters::setZoneDamageEverywhere(const std::string& why) {
    damagedEverywhere_ = why;
    for (auto& [key, zone] : zones_)
        if (zone.damage().empty()) zone.setDamage(why);
}

std::string Converters::zoneKey() const {
    if (networkInUse_) return network_->zoneKey();
    return state_.portBase == kUsbPortBase ? "usb" : "parallel";
}

std::string Converters::inUseName() const {
    if (networkInUse_) return network_->name();
    if (state_.portBase == kUsbPortBase) return "USB EasyLase";
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(state_.portBase));
    return std::string("the parallel port (Hex ") + hex + ")";
}

Output& Converters::Guarded::choice() {
    Converter& c = owner_.selected();
    owner_.inUse_.store(&c);
    const ProjectionZone* zone = &c == &owner_.usb_     ? owner_.usbZone_
                                 : owner_.networkInUse_ ? owner_.networkZone_
                                                        : owner_.parallelZone_;
    Output& o = owner_.choice_;
    o.choose(c, owner_.replays(c));
    o.setZone(zone);
    return o;
}

void Converters::Guarded::point(int x, int y, int colour) {
    // The outputs beside the choice take the point before any zone: each maps it through its own.
    for (const auto& o : owner_.outputs_)
        if (owner_.playsBeside(*o)) o->point(x, y, colour, pointNs_ / 1000);
    Output& port = choice();
    port.point(x, y, colour, pointNs_ / 1000);
}

void Converters::Guarded::figurePoint(int x, int y, int blankBit) {
    // The generator waits between its points as its sliders say: the time since the last one
    // is how long the beam stood there.
    std::int64_t us = pointNs_ / 1000;
    if (nowUs) {
        const std::int64_t now = nowUs();
        us = lastFigureUs_ < 0 ? 0 : now - lastFigureUs_;
        lastFigureUs_ = now;
    }
    for (const auto& o : owner_.outputs_)
        if (owner_.playsBeside(*o)) o->figurePoint(x, y, blankBit, us);
    Output& port = choice();
    port.figurePoint(x, y, blankBit, us);
}

void Converters::Guarded::endPass() {
    Output& port = choice();
    // The end of a pass may wait for room with events running, and an event may put the network
    // converter aside: this call keeps it until it returns.
    const std::shared_ptr<NetworkConverter> keep =
        &port.converter() == owner_.network_.get() ? owner_.network_ : nullptr;
    port.endPass(pointNs_ / 1000);
    // Beam tap: the pass the converter in use played, for the displays.
    if (BeamTap* tap = BeamTap::current())
        tap->beam().publish(pointNs_ > 0 ? static_cast<std::uint32_t>(1000000000 / pointNs_) : 0);
    const std::int64_t now = owner_.identifying_ ? owner_.nowUs() : 0;
    if (owner_.identifying_ && now >= owner_.identifyUntilUs_) owner_.identifying_ = nullptr;
    for (const auto& o : owner_.outputs_) {
        if (!owner_.playsBeside(*o)) continue;
        // Lit for 250 ms, dark for 250 ms, from the moment it was asked for.
        if (o.get() == owner_.identifying_ && (now - owner_.identifyFromUs_) / 250000 % 2 == 0)
            o->border(pointNs_ / 1000);
        o->endPass(pointNs_ / 1000);
    }
}

void Converters::Guarded::halt() { owner_.choice_.forgetBeam(); }

void Converters::Guarded::park() {
    for (const auto& o : owner_.outputs_)
        if (o->enabled()) o->park();
    lastFigureUs_ = -1;
    if (BeamTap* tap = BeamTap::current()) tap->beam().discard();  // beam tap: a pass cut short
    choice().park();
}

void Converters::blackout() {
    blackedOut_.store(true, std::memory_order_release);
    // Every converter stops what it plays by itself (a frame, a network queue); the one in use
    // parks (the parallel port's wirings share one port: only the chosen wiring's park is safe).
    forEach([](Converter& c) { c.halt(); });
    guarded_.park();
}

void Converters::choosePort(int32_t base, const char* caption) {
    dropNetwork();
    state_.portBase = base;
    form_.Panel8.setCaption(caption);
    if (onPortBaseChanged) onPortBaseChanged(base);
}

std::string Converters::frameConverterNote() {
    static const std::string held = ": no new frame for 250 ms; stopped, dark";
    if (NetworkConverter* n = network()) {
        switch (n->status().state) {
            case FramePlayer::State::Held:
                return n->name() + held;
            case FramePlayer::State::NoFrames:
                return n->name() + " takes no frames (none taken for 1 s)";
            default:
                return std::string();
        }
    }
    const FramePlayer* player = usb_.player();
    if (!player || state_.portBase != kUsbPortBase) return std::string();
    switch (player->status().state) {
        case FramePlayer::State::Held:
            return "USB EasyLase" + held;
        case FramePlayer::State::NoFrames:
            return "USB EasyLase takes no frames";
        default:
            return std::string();
    }
}

}  // namespace lumivex
