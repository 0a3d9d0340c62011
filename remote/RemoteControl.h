#pragma once
// Remote control on the window thread: OSC commands and DMX frames carried out through the same
// controls and handlers as the window's (the script console's lookup of a control by its name,
// the Start, Stop and Arm buttons, the blackout, the direct show switch with its show-load guard),
// so that whatever the source, the program behaves as when the operator acts.
//
// Nothing from the network is trusted: a sender outside the allowed list, an unknown address, a
// control off the remote's list (form/RemoteReach.h), a wrong type or a value out of range is
// counted as bad and the latest is shown in PanelRemote, never in a message box. A show change
// leaves a parked output parked: only Start lights it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "music/ShowSwitching.h"
#include "output/Converters.h"
#include "params/Param.h"
#include "platform/Platform.h"
#include "platform/RemoteInput.h"
#include "remote/DmxFixture.h"
#include "remote/DmxPackets.h"
#include "remote/OscCommands.h"
#include "remote/RemoteEmergency.h"
#include "remote/SacnSources.h"

namespace lumivex {

enum class DmxProtocol { ArtNet, Sacn };

struct RemoteSettings {
    // OSC: off until a port is given; one port number for UDP and TCP.
    int oscPort = 0;
    // A TCP client that drops blacks the output out.
    bool blackoutOnTcpDrop = true;
    // DMX: off until enabled.
    bool dmx = false;
    DmxProtocol protocol = DmxProtocol::ArtNet;
    int universe = 0;  // Art-Net 0..32767, sACN 1..63999
    DmxFixture::Settings fixture;
    bool blackoutOnLoss = false;
    // Where both listen: the loopback interface unless opened to one of the machine's addresses.
    std::string listenHost = "127.0.0.1";
    // When not empty, only these senders (numeric addresses) are heard.
    std::vector<std::string> allowedSenders;
    // The allowed senders as written when they could not be read, and why: then nobody is
    // heard until they are mended (a damaged list never means "every sender").
    std::string damagedAllow, damagedAllowWhy;
};

// The senders the settings let be heard (nobody while the allowed list is damaged).
SenderList allowedSenders(const RemoteSettings& s);

// "--dmx artnet|sacn[:UNIVERSE[:ADDRESS]]" into the settings; false with the reason otherwise.
bool parseDmxSetting(const std::string& text, RemoteSettings& settings, std::string& error);
// A comma-separated list of numeric IPv4 addresses.
bool parseSenderList(const std::string& text, std::vector<std::string>& out, std::string& error);

class RemoteControl {
public:
    struct Services {
        FileSystem& files;
        SystemClock& clock;
        std::function<void()> blackout;     // the program's blackout (every converter parks)
        std::function<void(int code)> key;  // a key reaching the window
    };
    // params: the named parameters, bound to the form's controls (/lumivex/param/NAME).
    RemoteControl(TForm1& form, OutputState& state, ShowSwitching& switching,
                  Converters& converters, Services services, ParamSet& params);

    void setSettings(const RemoteSettings& s);
    // BLACKOUT and Stop at once, on the listeners' threads (it follows the settings).
    RemoteEmergency emergency;
    const RemoteSettings& settings() const { return settings_; }

    // An OSC message, on the window thread.
    void osc(const OscMessage& m);
    // An OSC packet that could not be read at all.
    void badPacket(const std::string& why, const std::string& sender);
    // Something another remote road (a MIDI binding) was refused: counted and shown as bad.
    void refuse(const std::string& why) { reject(why); }
    // A TCP client went away.
    void tcpDropped(const std::string& sender);
    // A TCP connection closed before anything of it was read (counted as bad), and a client
    // closed for having sent nothing for idleMs (told, not counted).
    void tcpRefused(const std::string& sender, const std::string& why);
    void tcpIdle(const std::string& sender, int64_t idleMs);
    // OSC messages dropped from the listener's full queue: counted and shown.
    void oscQueueFull(uint64_t dropped);
    // A UDP datagram on the DMX port, on the window thread.
    void datagram(const Datagram& d);
    // Checks for DMX loss; run by lossTimer on the window thread.
    void checkLoss();

    uint64_t badCount() const { return bad_; }
    uint64_t queueDropCount() const { return queueDropped_; }
    uint64_t commandCount() const { return commands_; }
    uint64_t frameCount() const { return frames_; }
    const std::string& lastBad() const { return lastBad_; }
    const DmxFixture& fixture() const { return fixture_; }
    const SacnSources& sacnSources() const { return sacn_; }

    // What the remote input is doing, for the status bar and the script console's print.
    Panel PanelRemote{"PanelRemote", ""};
    // Ticks every 100 ms while DMX is on, for the loss time.
    Timer lossTimer{"dmxLossTimer", 100};
    // Told of every action taken and every bad message, one line each (the trace).
    std::function<void(const std::string& line)> onEvent;

private:
    bool senderAllowed(const std::string& sender) const;
    void reject(const std::string& why);
    void run(const RemoteCommand& c);
    void showEntry(int index);
    void takeLevels(const std::vector<uint8_t>& levels);
    void applyChannel(DmxFixture::Channel ch);
    void zoneFromFixture();
    void showStatus();
    void event(const std::string& line) {
        if (onEvent) onEvent(line);
    }

    TForm1& form_;
    OutputState& state_;
    ShowSwitching& switching_;
    Converters& converters_;
    Services s_;
    ParamSet& params_;
    RemoteSettings settings_;
    DmxFixture fixture_;
    SacnSources sacn_;  // sACN: the sources of the universe, merged
    uint64_t bad_ = 0, commands_ = 0, frames_ = 0, queueDropped_ = 0;
    std::string lastBad_;
};

}  // namespace lumivex
