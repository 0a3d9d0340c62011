// Fuzz target: any bytes as a live key list (.ldt) loaded on the "Live" tab, then every letter
// key pressed, so that each of the 26 entries is shown on its key's panel and switched to as
// the operator switches live. It must load, show and switch or report an error, never crash or
// hang. The show folder holds shows with and without points and a damaged one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "live/LiveKeys.h"
#include "platform/sim/SimDevices.h"
#include "show/TextLines.h"

using namespace lumivex;

namespace {
// A show file: the standard header, then the picture lines from picture 1 on.
std::string showFile(const std::vector<std::string>& pictures, int pps = 150) {
    std::vector<std::string> lines(150);
    lines[0] = std::to_string(pps);
    lines[1] = "7";
    lines[2] = "0";
    lines[3] = "100";
    lines[4] = "0000000000 0";
    lines[5] = "10";
    lines[6] = lines[7] = lines[8] = "1";
    lines[9] = "0";
    lines[10] = "360";
    for (size_t i = 11; i < 20; ++i) lines[i] = "1";
    for (size_t i = 0; i < pictures.size(); ++i) lines[21 + i] = pictures[i];
    return joinLines(lines);
}

// The program once, started up: every input loads into the same live list, as the operator
// loads one list after another.
// The recording canvas: what is drawn does not depend on the input.
struct Rig : SimDevices {
    Application app{PlatformServices{events, clock, port, easylase, serial, midi, player, canvas,
                                     dialogs, files, desktop}};

    Rig() {
        files.folders.insert("/shows");
        files.files["/shows/a.mot"] = showFile({"010A0A02C828"});
        files.files["/shows/b.mot"] = showFile({"0180800180C0"}, 300);
        files.files["/shows/empty.mot"] = showFile({});
        files.files["/shows/bad.mot"] = "150\r\nseven\r\n";
        app.startUp();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    rig->files.files["/live/fuzz.ldt"] = std::string(reinterpret_cast<const char*>(data), size);
    rig->dialogs.queueOpen("/live/fuzz.ldt");
    rig->app.guarded([] { rig->app.form.Button7.click(); });  // "Load Settings" of the live keys
    for (const char* key = LiveKeys::kKeyOrder; *key; ++key)
        rig->app.guarded([key] { rig->app.FormKeyDown(*key); });
    rig->dialogs.messages.clear();
    rig->port.writes.clear();
    rig->canvas.calls.clear();
    return 0;
}
