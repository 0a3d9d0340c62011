#pragma once
// The simulated devices of one program, assembled in one place and wired to one virtual clock:
// what the tests, the fuzzers, the benchmark and --simulate run on. Every member is public; a
// caller that needs another device for one part (a raster canvas, the real files, a port
// router) passes its own in its place when it builds the program's services.
#include <cstdint>
#include <functional>

#include "platform/sim/MemoryFileSystem.h"
#include "platform/sim/RecordingCanvas.h"
#include "platform/sim/RecordingPort.h"
#include "platform/sim/ScriptedDialogs.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEasyLase.h"
#include "platform/sim/SimMediaPlayer.h"
#include "platform/sim/SimMidiInput.h"
#include "platform/sim/SimSerialPort.h"
#include "platform/sim/VirtualClock.h"

namespace lumivex {

struct SimDeviceOptions {
    // The virtual time one reading of the performance counter costs (SimClock's usual 1 us).
    int64_t counterReadNs = 1000;
    // A song's length by its path, as the media player probes the file; without it no file
    // is a song.
    SimMediaPlayer::Probe songLength = nullptr;
    // The time line, in ns, that the EasyLase converter and the media player play on: the
    // virtual clock unless given (the benchmark plays them on real time).
    std::function<int64_t()> nowNs = nullptr;
};

struct SimDevices {
    SimDevices() : SimDevices(SimDeviceOptions{}) {}
    explicit SimDevices(SimDeviceOptions options);
    SimDevices(const SimDevices&) = delete;
    SimDevices& operator=(const SimDevices&) = delete;

    VirtualClock vclock;
    SimClock clock;
    SimEventLoop events;
    std::function<int64_t()> nowNs;  // what the converter and the player play on
    RecordingPort port;
    SimEasyLase easylase;
    SimSerialPort serial;
    SimMidiInput midi;
    SimMediaPlayer player;
    RecordingCanvas canvas;
    ScriptedDialogs dialogs;
    MemoryFileSystem files;
    SimDesktop desktop;
};

}  // namespace lumivex
