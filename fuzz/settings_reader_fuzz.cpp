// Fuzz target: any bytes as the settings file 3.1.dat of a start-up on simulated devices, as the
// program starts in its start directory. Start-up must apply what it can and report the rest,
// never crash, hang or throw; and "Save Settings" must keep what start-up took: a second
// start-up on the saved file sets every control, the port base and the serial port as the first
// did, and saves the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "app/Application.h"
#include "platform/sim/SimDevices.h"

using namespace lumivex;

namespace {
// Every input gets a fresh program: start-up's values must come from the file alone. Its
// counter costs 1 ms a reading (the simulation's usual step is 1 us), so that start-up's
// one-second calibration of the Tick clock takes a thousand readings instead of a million;
// the settings never reach the calibration, only the period derived from it.
constexpr int64_t kReadStepNs = 1'000'000;
constexpr const char* kSettings = "/work/3.1.dat";

// The recording canvas: what is drawn does not depend on the input.
struct Rig : SimDevices {
    std::unique_ptr<Application> app;

    // Starts the program in /work with the given settings file; /shows is a show folder.
    explicit Rig(std::string settings)
        : SimDevices(SimDeviceOptions{.counterReadNs = kReadStepNs}) {
        files.cwd = "/work";
        files.folders = {"/", "/work", "/shows"};
        files.files["/shows/a.mot"] = "150\r\n";
        files.files[kSettings] = std::move(settings);
        app = std::make_unique<Application>(PlatformServices{
            events, clock, port, easylase, serial, midi, player, canvas, dialogs, files, desktop});
        app->startUp();
    }
    // "Save Settings", answered Yes: the bytes written.
    std::string save() {
        dialogs.queueAnswer(Answer::Yes);
        app->guarded([this] { app->form.SaveSettings1.click(); });
        return files.files.at(kSettings);
    }
};

// A bank switch's caption. Save extends a short file with entries of one blank, the program's
// empty entry, so a caption of blanks counts as no caption.
std::string caption(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos ? std::string() : text;
}

// The values of every control that holds one (those that take a value from the operator), as
// the script console prints them; the radio buttons' captions, the show folder and the devices'
// settings.
std::string snapshot(Rig& rig) {
    const TForm1& form = rig.app->form;
    std::string s;
    for (const auto& [name, c] : form.controls())
        if (!c->refuseScriptValue(0)) s += name + "=" + c->scriptValue() + "\n";
    for (const RadioGroup* group :
         {&form.colourGroup, &form.toolGroup, &form.gridGroup, &form.bankGroup})
        for (const RadioButton* b : group->buttons())
            s += b->name() + " caption=" + caption(b->caption()) + "\n";
    s += "folder=" + form.FileListBox1.folder() + "\n";
    return s + "port=" + std::to_string(rig.app->state.portBase) +
           " serial=" + std::to_string(rig.serial.portNumber()) +
           (rig.serial.isOpen() ? " open" : " closed");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string saved, taken;
    {
        Rig first(std::string(reinterpret_cast<const char*>(data), size));
        taken = snapshot(first);
        saved = first.save();
    }
    Rig second(saved);
    if (snapshot(second) != taken || second.save() != saved) std::abort();
    return 0;
}
