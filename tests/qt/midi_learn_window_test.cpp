// MIDI learn in the window: the controls that can be bound have the right-click menu, the
// bindings window lists what was learned, and Remove takes the chosen binding out of the list
// and out of the file. The status bar shows the remote control's state and its bad messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include "SimRig.h"
#include "frontend/Binding.h"
#include "frontend/MainWindow.h"
#include "frontend/MidiLearnWindow.h"
#include "platform/RasterCanvas.h"

using namespace lumivex;

namespace {

struct WindowRig {
    test::SimRig rig;
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [this](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    QWidget* widgetOf(const std::string& control) {
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->property(kControlProperty).toString().toStdString() == control) return w;
        return nullptr;
    }
};

}  // namespace

TEST(MidiLearnWindow, MenusOnBindableControlsAndTheBindingsWindowRemoves) {
    WindowRig w;
    for (const char* name : {"sb16", "cb4", "bs2", "Button1", "UpDown2"}) {
        QWidget* widget = w.widgetOf(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->contextMenuPolicy(), Qt::CustomContextMenu) << name;
    }
    // What remote control may not reach offers no MIDI learn: the editor, settings, files.
    for (const char* name : {"rb2", "UpDown1", "cb37", "cb14", "Button19"}) {
        QWidget* widget = w.widgetOf(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_NE(widget->contextMenuPolicy(), Qt::CustomContextMenu) << name;
    }
    MidiLearn& learn = w.rig.app->midiLearn;
    learn.learn("sb16");
    learn.message(0xB0, 7, 0);
    learn.learn("cb4");
    learn.message(0x90, 36, 100);
    auto* bindings = w.window.findChild<MidiBindingsWindow*>("midiBindings");
    ASSERT_NE(bindings, nullptr);
    auto* list = bindings->findChild<QListWidget*>("midiBindingList");
    auto* remove = bindings->findChild<QPushButton*>("midiRemove");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "CC 7 on channel 1 -> sb16");
    EXPECT_EQ(list->item(1)->text(), "Note 36 on channel 1 -> cb4");
    EXPECT_FALSE(remove->isEnabled());
    list->setCurrentRow(0);
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Note 36 on channel 1 -> cb4");
    const std::string file = w.rig.app->settings.startDirectory() + "/3.1-midi.dat";
    EXPECT_EQ(w.rig.files.readFile(file), "note 0 36 cb4\r\n");
}

TEST(MidiLearnWindow, TheStatusBarShowsRemoteControlAndItsBadMessages) {
    WindowRig w;
    auto* remote = w.window.statusBar()->findChild<QLabel*>("statusRemote");
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(remote->isHidden());  // off until remote control is on
    RemoteSettings s;
    s.oscPort = 9000;
    w.rig.app->remote.setSettings(s);
    w.rig.app->remote.osc(OscMessage{"/lumivex/nowhere", {}, "127.0.0.1", false});
    EXPECT_EQ(remote->text(), "OSC 9000, 1 bad, latest: unknown address /lumivex/nowhere");
    EXPECT_FALSE(remote->isHidden());
}
