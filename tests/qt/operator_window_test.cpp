// The operator's window as a whole: where the laser displays' window opens, the file list's
// highlight after a show change from outside, an Esc that only closes a drop-down list, and the
// zone of an output edited on its tile.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>

#include "SimRig.h"
#include "frontend/MainWindow.h"
#include "platform/RasterCanvas.h"
#include "remote/DmxPackets.h"
#include "remote/RemoteControl.h"
#include "show/PointRecord.h"
#include "show/TextLines.h"

using namespace lumivex;

namespace {

void runEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct WindowRig {
    test::SimRig rig;
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [this](const std::function<void()>& fn) { rig.app->guarded(fn); }};
};

}  // namespace

TEST(OperatorWindow, TheFileListFollowsAShowChangeFromOutside) {
    // Each way a show changes without a click in the list: the list then highlights the show
    // that plays (entry 3), as a click would have.
    struct Case {
        const char* name;
        std::function<void(test::SimRig&)> change;
    } cases[] = {
        {"OSC",
         [](test::SimRig& r) {
             r.app->remote.osc(
                 OscMessage{"/lumivex/show", {OscArg{'i', 3, 0, {}}}, "127.0.0.1", false});
         }},
        {"DMX",
         [](test::SimRig& r) {
             RemoteSettings s;
             s.dmx = true;
             r.app->remote.setSettings(s);
             // The fixture's first two channels: the dimmer full, show 4 (entry 3).
             r.app->remote.datagram(Datagram{artDmxPacket(0, 0, {255, 4}), "127.0.0.1"});
         }},
        {"MIDI note",
         [](test::SimRig& r) {
             r.app->midiNotes.FormShow();
             r.app->midiNotes.lastNote = 0;
             r.midi.inject(0x90 | ((36u + 3u) << 8) | (100u << 16));  // key offset 36
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig w;
        test::SimRig& r = w.rig;
        for (int n = 0; n < 5; ++n)
            r.files.files["/shows/s" + std::to_string(n) + ".mot"] =
                joinLines(test::SimRig::showLines({encodeRecord(2, 2 * n, 2 * n)}, 150, 0, 10));
        r.form().FileListBox1.setFolder("/shows");
        r.form().FileListBox1.setItemIndex(1);
        r.form().FileListBox1.click();  // s1 loaded and highlighted
        auto* list = w.window.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->currentRow(), 1);
        // A show change may start the output: it is stopped a moment later.
        r.after(50, [&r] { r.form().Button2.click(); });
        r.app->guarded([&] { c.change(r); });
        r.events.processMessages();
        runEvents();
        ASSERT_EQ(r.doc().origin(), "/shows/s3.mot");
        EXPECT_EQ(r.form().FileListBox1.itemIndex(), 3);
        EXPECT_EQ(list->currentRow(), 3);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front()->text().toStdString(), "s3.mot");
    }
}
