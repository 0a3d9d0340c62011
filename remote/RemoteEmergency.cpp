#include "remote/RemoteEmergency.h"

#include <algorithm>

#include "remote/DmxPackets.h"
#include "remote/OscCommands.h"
#include "remote/RemoteControl.h"

namespace lumivex {

void RemoteEmergency::setSettings(bool dmx, DmxProtocol protocol, int universe, int address,
                                  const SenderList& allowedSenders) {
    std::lock_guard<std::mutex> lock(mutex_);
    dmx_ = dmx;
    protocol_ = protocol;
    universe_ = universe;
    address_ = address;
    allowed_ = allowedSenders;
}

bool RemoteEmergency::allowed(const std::string& sender) {
    std::lock_guard<std::mutex> lock(mutex_);
    return allowed_.admits(sender);
}

void RemoteEmergency::osc(const OscMessage& m) {
    if (!act || !allowed(m.sender)) return;
    // Decoded as the window thread will decode it: what it carries out is what acts here.
    const OscDecoded d = decodeOsc(m);
    if (!d.error.empty() || !d.command) return;
    // The buttons themselves, clicked by name, are the same commands.
    using K = RemoteCommand::Kind;
    const RemoteCommand& c = *d.command;
    if (c.kind == K::Blackout || (c.kind == K::Click && c.name == "BlackoutButton"))
        act(Act::Blackout);
    if (c.kind == K::Stop || (c.kind == K::Click && c.name == "Button2")) act(Act::Stop);
}

void RemoteEmergency::datagram(const Datagram& d) {
    if (!act || !allowed(d.sender)) return;
    bool dmx;
    DmxProtocol protocol;
    int universe, address;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dmx = dmx_, protocol = protocol_, universe = universe_, address = address_;
    }
    if (!dmx) return;
    const DmxFrame f = protocol == DmxProtocol::ArtNet ? parseArtDmx(d.bytes.data(), d.bytes.size())
                                                       : parseSacn(d.bytes.data(), d.bytes.size());
    if (f.kind != DmxFrame::Kind::Levels || f.universe != universe) return;
    const std::size_t slot = static_cast<std::size_t>(address - 1 + DmxFixture::Blackout);
    if (slot >= f.levels.size()) return;  // a short frame leaves the channel as it was
    const bool on = DmxFixture::blackoutOn(f.levels[slot]);
    // The channel's turning on blacks out, as on the window thread: a desk holding it on does
    // not undo an Arm.
    if (on && !blackoutOn_) act(Act::Blackout);
    blackoutOn_ = on;
}

}  // namespace lumivex
