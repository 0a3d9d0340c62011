#pragma once
// The OSC addresses Lumivex answers, decoded into commands. Decoding checks the address and the
// argument types and ranges that need no program state; what needs the window (whether a
// control of that name exists, its range, the file list's length) is checked where the command
// is carried out, on the window thread.
//
//   /lumivex/start, /lumivex/stop, /lumivex/blackout, /lumivex/arm
//       no argument, or one number: 0 is a button's release and does nothing (a tablet's button
//       sends 1 when pressed and 0 when let go), any other number acts
//   /lumivex/show N           file list entry N (from 0), as a MIDI note chooses it
//   /lumivex/key L            the live key of letter L (text "A".."Z", either case, or a char)
//   /lumivex/control/NAME V   slider, check box or radio button NAME to V (int, float rounded
//                             half to even, or T/F)
//   /lumivex/click/NAME       button NAME clicked (a number 0 is a release, as above)
//   /lumivex/param/NAME V     the named parameter NAME (or its alias, the control's name) to V,
//                             typed as for /lumivex/control; it does what /lumivex/control/ALIAS
//                             does for the parameter's control
// NAME (a parameter's control) must be on the remote's list (form/RemoteReach.h); that is
// checked where the command is carried out. An address is shown in the reasons with its unprintable
// bytes escaped.
#include <optional>
#include <string>

#include "platform/RemoteInput.h"

namespace lumivex {

struct RemoteCommand {
    enum class Kind { Start, Stop, Blackout, Arm, Show, Key, Control, Click, Param };
    Kind kind = Kind::Start;
    std::string name;  // Control, Click: the control's name; Param: the parameter's name or alias
    int value = 0;     // Show: the entry; Key: the key code ('A'..'Z'); Control, Param: the value
};

struct OscDecoded {
    // Set for a command; empty with an empty error for a release that does nothing.
    std::optional<RemoteCommand> command;
    std::string error;  // why the message is bad
};

OscDecoded decodeOsc(const OscMessage& message);

// The longest control or parameter name an address may carry.
constexpr std::size_t kMaxControlName = 64;

}  // namespace lumivex
