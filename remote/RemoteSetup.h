#pragma once
// The operator's remote-control settings, kept in a text file of their own beside the settings
// file, and applied at once: the remote control takes them and the listeners are opened again
// on the new address and ports (or closed). The command line's remote options stand in for the
// file for one run. The file, one setting a line:
//   osc PORT | osc off
//   osc-tcp-drop blackout|hold
//   dmx artnet|sacn:UNIVERSE:ADDRESS | dmx off
//   dmx-loss MS:blackout|hold
//   listen ADDRESS
//   allow A,B,...        (nothing after "allow": every sender)
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/RemoteInput.h"
#include "remote/RemoteControl.h"

namespace lumivex {

class RemoteSetup {
public:
    static constexpr const char* kFileName = "3.1-remote.dat";
    RemoteSetup(RemoteControl& remote, FileSystem& files) : remote_(remote), files_(files) {}

    // The listeners of a real run (none in a simulation: the settings alone are taken).
    void attach(OscListener* osc, DatagramListener* dmx) { osc_ = osc, dmx_ = dmx; }
    // Reads the file (none there: everything off); the lines that could not be read are returned.
    std::vector<std::string> useFile(const std::string& path);
    // The settings as the file has them.
    const RemoteSettings& kept() const { return kept_; }
    // Takes s at once; keep also writes it to the file. The listeners that could not be opened
    // are returned, one line each (the rest of s holds).
    std::vector<std::string> apply(const RemoteSettings& s, bool keep);

    // The kept settings with the command line's remote options (given, e.g. "--osc") standing in
    // for their own parts, taken from line.
    static RemoteSettings withOptions(RemoteSettings kept, const RemoteSettings& line,
                                      const std::vector<std::string>& given);

    static std::string text(const RemoteSettings& s);
    // Reads text into s (from the defaults); the lines that could not be read are returned.
    static std::vector<std::string> read(const std::string& text, RemoteSettings& s);

private:
    RemoteControl& remote_;
    FileSystem& files_;
    OscListener* osc_ = nullptr;
    DatagramListener* dmx_ = nullptr;
    std::string path_;
    RemoteSettings kept_;
};

}  // namespace lumivex
