// Fuzz target: any bytes as a show file, loaded the way the operator loads one (document,
// header applied to the controls, picture 1 drawn). It must load or report an error, never
// crash or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Application.h"
#include "platform/RasterCanvas.h"
#include "platform/sim/SimDevices.h"

using namespace lumivex;

namespace {
// Picture 1 is drawn on a raster canvas, in place of the devices' recording one.
struct Rig : SimDevices {
    RasterCanvas raster{257, 257};
    Application app{PlatformServices{events, clock, port, easylase, serial, midi, player, raster,
                                     dialogs, files, desktop}};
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
