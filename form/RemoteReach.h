#pragma once
// What remote control may reach of the window: the one list that OSC (/lumivex/control/NAME,
// /lumivex/click/NAME), the DMX fixture's channels and MIDI learn (what can be learned, and the
// bindings read from 3.1-midi.dat) all go through. It holds the show's controls: Start, Stop,
// BLACKOUT and Arm output, the output sliders and the effects, the show switching (random, BPM,
// the bank switches), the Lissajous figure, the song's transport, the Motlist and tap tempo.
// Everything else is the operator's alone: the files and the file list, Exit, the port and
// converter menus, every dialog, the editor and the settings. A remote that names another
// control is refused with the reason, counted as a bad message, never shown in a box.
//
// The show change (/lumivex/show, the DMX show channel) and the live keys (/lumivex/key) are no
// controls: they load the show and leave the output as it was.
#include <string>
#include <vector>

namespace lumivex {

struct RemoteReach {
    enum class Use { Set, Click };
    const char* control;
    Use use;  // Set: a slider, arrows, check box or radio button; Click: a button
    // The control can make a parked output light (it starts the output by itself or resumes a
    // Motlist that does): a remote may use it only while the output runs. Starting the output
    // from a parked beam is Start's alone.
    bool startsOutput;
    const char* does;  // what it does, for the guide and the reader of this list
};

// Every control a remote may reach, in the window's order.
const std::vector<RemoteReach>& remoteReachList();
// The entry of a control, or nullptr when a remote may not reach it.
const RemoteReach* remoteReach(const std::string& control);

// Why a remote may not do this now, or empty when it may: a control off the list, or one that
// would light a parked output (a value of 0 switches such a control off and is always taken).
std::string remoteRefusal(const std::string& control, int value, bool outputRunning);

// Text from a remote (an address, a name) made fit to be shown and logged: bytes outside
// printable ASCII as \xNN and a backslash as \\, cut after maxBytes of the text with an ellipsis.
std::string remoteText(const std::string& text, std::size_t maxBytes = 80);

}  // namespace lumivex
