#pragma once
// The program once, started up with a few shows in its file list, with OSC and DMX input on:
// what a fuzzer feeds reaches the controls as it would from the network.
#include "app/Application.h"
#include "platform/sim/SimDevices.h"
#include "show/TextLines.h"

namespace lumivex {

// The operator who ends whatever plays as soon as it waits for him: he unchecks the Lissajous
// figure's "Enable " (Stop does not end the figure), ends the Motlist's following and presses
// Stop, which ends every loop that waits for the operator (the output's run loop, the figure),
// so that whatever an input starts (Start, a show change, the figure, the Motlist, a button)
// returns.
struct StopAtOnce : OperatorSource {
    TForm1* form = nullptr;
    bool deliverDue(int64_t) override {
        if (!form) return true;
        form->cb12.setChecked(false);
        form->Button18.click();
        form->Button2.click();
        return true;
    }
    std::optional<int64_t> nextDue() const override { return 0; }
    bool finished() const override { return false; }
};

struct RemoteFuzzRig : SimDevices {
    Application app{PlatformServices{events, clock, port, easylase, serial, midi, player, canvas,
                                     dialogs, files, desktop}};
    StopAtOnce stopper;

    explicit RemoteFuzzRig(DmxProtocol protocol) {
        stopper.form = &app.form;
        events.setOperatorSource(&stopper);
        files.folders.insert("/shows");
        std::vector<std::string> lines(150, "1");
        lines[0] = "150";
        lines[4] = "0000000000 0";
        lines[20] = "";
        lines[21] = "010A0A02C828";
        files.files["/shows/a.mot"] = joinLines(lines);
        files.files["/shows/b.mot"] = "150\r\nseven\r\n";
        app.startUp();
        app.form.FileListBox1.setFolder("/shows");
        RemoteSettings s;
        s.oscPort = 9000;
        s.dmx = true;
        s.protocol = protocol;
        s.universe = protocol == DmxProtocol::ArtNet ? 0 : 1;
        app.remote.setSettings(s);
    }
    // After each input: nothing of it may stay for the next one but the controls' values.
    void settle() {
        events.processMessages();
        dialogs.messages.clear();
        port.writes.clear();
        canvas.calls.clear();
    }
};

}  // namespace lumivex
