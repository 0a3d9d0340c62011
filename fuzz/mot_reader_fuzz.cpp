// Fuzz target: any bytes as a show file, loaded the way the operator loads one (document,
// header applied to the controls, picture 1 drawn). It must load or report an error, never
// crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Application.h"
#include "platform/sim/MemoryFileSystem.h"
#include "platform/sim/RecordingPort.h"
#include "platform/sim/ScriptedDialogs.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEasyLase.h"
#include "platform/sim/SimMediaPlayer.h"
#include "platform/sim/SimMidiInput.h"
#include "platform/sim/SimSerialPort.h"
#include "platform/sim/VirtualClock.h"
#include "platform/RasterCanvas.h"

using namespace lumivex;

namespace {
struct Rig {
    VirtualClock vclock;
    SimClock clock{vclock};
    SimEventLoop events{clock};
    RecordingPort port;
    SimEasyLase easylase{[this] { return vclock.ns(); }};
    SimSerialPort serial;
    SimMidiInput midi;
    SimMediaPlayer player{[this] { return clock.nowMs(); }, [](const std::string&) { return std::optional<int64_t>{}; }};
    RasterCanvas canvas{257, 257};
    ScriptedDialogs dialogs;
    MemoryFileSystem files;
    SimDesktop desktop;
    Application app{PlatformServices{events, clock, port, easylase, serial, midi, player, canvas, dialogs, files, desktop}};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    rig->files.files["/show.mot"] = std::string(reinterpret_cast<const char*>(data), size);
    rig->app.guarded([] { rig->app.shows.LoadShowFile("/show.mot"); });
    rig->dialogs.messages.clear();
    rig->port.writes.clear();
    return 0;
}
