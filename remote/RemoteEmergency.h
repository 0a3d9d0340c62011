#pragma once
// BLACKOUT and Stop from remote control reach the beam at once, whatever the window thread is
// doing (a dialog open, a long load): the listeners' threads hand every OSC message and DMX
// datagram here as it arrives, before it is queued; BLACKOUT (/lumivex/blackout or a click of
// BlackoutButton, the DMX blackout channel turned on) and Stop (/lumivex/stop or a click of
// Button2) from an allowed sender call act at once
// (the converters' emergency path, which touches atomics only). The message is then queued and
// carried out by the window thread as every other, which sets the controls and the states.
//
// The settings are the window thread's (RemoteControl::setSettings hands them over); the rest
// belongs to the listener thread that calls osc() or datagram().
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RemoteInput.h"
#include "remote/DmxFixture.h"

namespace lumivex {

enum class DmxProtocol;

class RemoteEmergency {
public:
    enum class Act { Blackout, Stop };
    // Set before the listeners open; called on their threads.
    std::function<void(Act)> act;

    // The window thread: what the listeners hear and from whom.
    // The senders as remote control hears them (a damaged list hears nobody).
    void setSettings(bool dmx, DmxProtocol protocol, int universe, int address,
                     const SenderList& allowedSenders);

    // A listener's thread, for every message and datagram as it arrives.
    void osc(const OscMessage& m);
    void datagram(const Datagram& d);

private:
    bool allowed(const std::string& sender);
    std::mutex mutex_;  // the settings
    bool dmx_ = false;
    DmxProtocol protocol_{};
    int universe_ = 0, address_ = 1;
    SenderList allowed_;
    bool blackoutOn_ = false;  // the DMX listener's thread alone: acts on the channel's turning on
};

}  // namespace lumivex
