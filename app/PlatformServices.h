#pragma once
// The platform services one running program uses, real or simulated.
#include "platform/EventLoop.h"
#include "platform/Platform.h"

namespace lumivex {

struct PlatformServices {
    EventLoop& events;
    SystemClock& clock;
    PortOutput& port;
    EasyLaseLibrary& easylase;
    SerialPort& serial;
    MidiInput& midi;
    MediaPlayer& player;
    Canvas& canvas;
    Dialogs& dialogs;
    FileSystem& files;
    Desktop& desktop;
};

}  // namespace lumivex
