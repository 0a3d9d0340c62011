// Fuzz target: any bytes as a Motlist (.mtm) loaded on the "MP3" tab while two entries had been
// recorded, then played with the song ("Play MP3+MOT") until the song ends, and the recorded
// entries taken back ("Delete"), which reads the loaded list's times. It must load, follow and
// switch shows or report an error, never crash or hang. The song lasts a second; the shows have
// no points in picture 1, so that a switch starts no output loop that would run for the rest
// of the song on every input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "platform/sim/SimDevices.h"
#include "show/TextLines.h"

using namespace lumivex;

namespace {
constexpr int64_t kSongMs = 1000;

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

// The program once, started up, with the song loaded: every input is loaded into the same
// Motlist, as the operator loads one list after another.
// The recording canvas: what is drawn does not depend on the input.
struct Rig : SimDevices {
    Application app{PlatformServices{events, clock, port, easylase, serial, midi, player, canvas,
                                     dialogs, files, desktop}};

    Rig()
        : SimDevices(SimDeviceOptions{.songLength = [](const std::string& p) {
              return p == "/music/song.mp3" ? std::optional<int64_t>(kSongMs) : std::nullopt;
          }}) {
        files.folders.insert("/shows");
        // Picture 1 empty: a switch loads the show without starting the output.
        files.files["/shows/a.mot"] = showFile({"", "010A0A02C828"});
        files.files["/shows/b.mot"] = showFile({}, 300);
        files.files["/shows/bad.mot"] = "150\r\nseven\r\n";
        app.startUp();
        dialogs.queueOpen("/music/song.mp3");
        app.form.Button9.click();
        app.form.FileListBox1.setFolder("/shows");  // Load pointed the list at the song's folder
    }
    // Runs the event loop as the idle program does, up to the virtual time endMs.
    void runUntil(int64_t endMs) {
        while (clock.nowMs() < endMs) {
            events.pollOperator();
            const auto next = events.timers().nextDue();
            if (next && *next > clock.nowMs())
                vclock.advanceToMs(std::min(*next, endMs));
            else if (!next)
                vclock.advanceNs(1'000'000);
        }
    }
    void click(Button& b) {
        app.guarded([&] { b.click(); });
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    TForm1& f = rig->app.form;
    // Two entries recorded from the file list: the write position stays where recording left
    // it across a Load.
    rig->click(f.Button21);  // "Clear Motlist"
    for (int i = 0; i < 2; ++i) {
        rig->player.seek(100 * (i + 1));
        f.FileListBox1.setItemIndex(i);
        rig->app.guarded([&] { f.FileListBox1.click(); });
    }
    rig->files.files["/lists/fuzz.mtm"] = std::string(reinterpret_cast<const char*>(data), size);
    rig->dialogs.queueOpen("/lists/fuzz.mtm");
    rig->click(f.Button19);  // "Load Motlist"
    rig->click(f.Button17);  // "Play MP3+MOT"
    rig->runUntil(rig->clock.nowMs() + kSongMs + 200);
    rig->click(f.Button18);  // "Stop MP3+MOT"
    rig->click(f.Button22);  // "Delete", twice
    rig->click(f.Button22);
    rig->dialogs.messages.clear();
    rig->port.writes.clear();
    rig->canvas.calls.clear();
    return 0;
}
