// The operator's window as a whole: where the laser displays' window opens, the file list's
// highlight after a show change from outside, an Esc that only closes a drop-down list, and the
// zone of an output edited on its tile.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ScreenSizes.h"
#include "SimRig.h"
#include "SyntheticMouse.h"
#include "WindowRig.h"
#include "app/OutputsSetup.h"
#include "frontend/KeyPreview.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/MainWindow.h"
#include "frontend/OutputViews.h"
#include "frontend/OutputsWindow.h"
#include "frontend/ProjectionZoneDialog.h"
#include "platform/RasterCanvas.h"
#include "platform/linux/PosixNetTransport.h"
#include "remote/DmxPackets.h"
#include "remote/RemoteControl.h"
#include "show/PointRecord.h"
#include "show/TextLines.h"

using namespace lumivex;

namespace {

using test::runEvents;
using test::WindowRig;

}  // namespace

TEST(OperatorWindow, TheFileListFollowsAShowChangeFromOutside) {
    // Each way a show changes without a click in the list: the list then marks the show that
    // plays (entry 3), bold with a play sign, while its selection stays where the operator left it.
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
        EXPECT_EQ(r.form().FileListBox1.loadedIndex(), 3);
        for (int row = 0; row < list->count(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(list->item(row)->font().bold(), row == 3);
            EXPECT_EQ(list->item(row)->icon().isNull(), row != 3);
        }
        // Each is a direct show switch, which leaves the selection as it is.
        EXPECT_EQ(r.form().FileListBox1.itemIndex(), 1);
        EXPECT_EQ(list->currentRow(), 1);
    }
}

TEST(OperatorWindow, EscThatClosesADropDownListOnlyClosesIt) {
    // With key preview on and off: Esc in an open drop-down list (the MIDI input's box) closes
    // the list and leaves the show playing; the next Esc, with the list closed, stops it.
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "key preview on" : "key preview off");
        WindowRig w;
        KeyPreview keys(
            [&w]() -> QWidget* { return &w.window; }, [preview] { return preview; },
            [&w](int code) { w.rig.app->guarded([&] { w.rig.app->FormKeyDown(code); }); });
        qApp->installEventFilter(&keys);
        w.rig.form().ComboMidiIn.setItems({"Through", "Keyboard"});
        w.window.resize(1366, 768);
        w.window.show();
        QApplication::setActiveWindow(&w.window);
        runEvents();
        QComboBox* box = nullptr;
        for (QComboBox* b : w.window.findChildren<QComboBox*>())
            if (b->count() == 2 && b->itemText(1) == "Keyboard") box = b;
        ASSERT_NE(box, nullptr);
        // Esc reaches what has the keyboard, as the window system delivers it: the open
        // list, or the window's focus (nothing has it when the list is closed).
        auto esc = [&] {
            QWidget* to = QApplication::activePopupWidget();
            if (to && to->focusWidget()) to = to->focusWidget();
            if (!to) to = QApplication::focusWidget() ? QApplication::focusWidget() : &w.window;
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0,
                        QString(QChar(27)));
            QApplication::sendEvent(to, &e);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9, 0, 0,
                         QString(QChar(27)));
            QApplication::sendEvent(to, &up);
            runEvents();
        };
        box->showPopup();
        runEvents();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the list did not open";
        w.rig.state().running = 1;  // as while a show plays
        esc();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list is still open";
        EXPECT_EQ(w.rig.state().running, 1) << "Esc in the list stopped the show";
        // Without a list open, Esc stops the show as ever.
        w.window.setFocus();
        w.window.focusWidget() ? w.window.focusWidget()->clearFocus() : void();
        esc();
        EXPECT_EQ(w.rig.state().running, 0);
        qApp->removeEventFilter(&keys);
    }
}

TEST(OperatorWindow, TheLaserDisplaysWindowOpensClearOfTheOutputStripAtEverySize) {
    const QFont desktop = QApplication::font();
    const QByteArray shots = qgetenv("LUMIVEX_SCREENSHOT_DIR");
    for (const test::Screen& s : test::kScreens) {
        const QSize screen = s.size;
        SCOPED_TRACE(QString("%1 x %2").arg(screen.width()).arg(screen.height()).toStdString());
        QFont font = desktop;
        font.setPointSize(s.pointSize);
        QApplication::setFont(font);
        WindowRig w;
        w.window.setGeometry(QRect(QPoint(0, 0), screen));
        w.window.show();
        runEvents();
        ASSERT_EQ(w.window.size(), screen);
        // The window opens with the first point of an output, as at the first Start.
        OutputViews views;
        views.keepClearOf(w.window.outputStrip());
        EXPECT_FALSE(views.isVisible());
        for (const char* name : {"left", "right", "rear"})
            for (int i = 0; i < 64; ++i)
                views.point(name, 40 + (i % 8) * 25, 40 + (i / 8) * 25, Qt::green, true);
        runEvents();
        ASSERT_TRUE(views.isVisible());
        EXPECT_EQ(views.windowTitle().toStdString(), "Laser displays");
        QWidget* strip = w.window.outputStrip();
        const QRect stripAt(strip->mapToGlobal(QPoint(0, 0)), strip->size());
        const QRect at = views.frameGeometry();
        EXPECT_FALSE(at.intersects(stripAt))
            << "covers the strip: " << at.x() << "," << at.y() << " " << at.width() << "x"
            << at.height() << " over " << stripAt.y() << ".." << stripAt.bottom();
        EXPECT_GT(at.top(), stripAt.bottom());
        EXPECT_TRUE(w.window.frameGeometry().contains(at)) << "leaves the screen";
        // The buttons themselves are uncovered.
        for (QPushButton* b : strip->findChildren<QPushButton*>()) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_FALSE(at.intersects(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
        }
        // Its tiles are of a usable size.
        for (const char* name : {"left", "right", "rear"}) {
            ASSERT_NE(views.view(name), nullptr);
            EXPECT_GE(views.view(name)->width(), 120) << name;
            EXPECT_GE(views.view(name)->height(), 120) << name;
        }
        if (!shots.isEmpty()) {
            // The screen as the operator sees it: the main window with the laser displays over it.
            QImage screen = w.window.grab().toImage();
            QPainter p(&screen);
            p.drawPixmap(views.geometry().topLeft() - w.window.geometry().topLeft(), views.grab());
            p.end();
            screen.save(QString("%1/laser-displays-%2x%3.png")
                            .arg(QString::fromLocal8Bit(shots))
                            .arg(screen.width())
                            .arg(screen.height()));
        }
    }
    QApplication::setFont(desktop);
}

TEST(OperatorWindow, AnOutputsZoneIsDrawnAndDraggedOnItsTileWhileItsDialogIsOpen) {
    test::SimRig rig;
    RasterCanvas canvas{258, 258};
    PosixNetTransport transport;
    OutputsSetup setup{*rig.app, transport, false, nullptr};
    rig.app->outputs = &setup;
    MainWindow window(*rig.app, canvas,
                      [&rig](const std::function<void()>& fn) { rig.app->guarded(fn); });
    window.setGeometry(0, 0, 1366, 768);
    window.show();
    runEvents();
    for (const char* name : {"left", "right"}) {
        OutputSettings s;
        s.name = name;
        s.device = std::string("virtual:") + name;
        std::string why;
        ASSERT_TRUE(setup.add(s, why)) << why;
    }
    Converters& converters = rig.app->converters;
    const std::string key = converters.output("right")->zoneKey();
    ZoneSettings zone;
    zone.masks = {{{100, 100}, {160, 100}, {160, 160}, {100, 160}}};
    converters.setZone(key, zone);
    QAction* item = nullptr;
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == "Outputs...") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    auto* outputs = window.findChild<OutputsWindow*>("outputsWindow");
    ASSERT_NE(outputs, nullptr);
    outputs->select("right");
    outputs->findChild<QPushButton*>("zone")->click();
    ProjectionZoneDialog* dialog = outputs->zoneDialog();
    ASSERT_NE(dialog, nullptr);
    runEvents();

    // The tile of the output (made before it played) shows the zone; the other tile none.
    LaserDisplayWidget* tile = window.outputViews()->view("right");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(window.outputViews()->isVisible());
    ASSERT_TRUE(tile->editingZone());
    EXPECT_EQ(tile->editedZone(), zone);
    EXPECT_FALSE(window.laserDisplay()->editingZone());  // the port's converter's is not edited
    if (LaserDisplayWidget* other = window.outputViews()->view("left")) {
        EXPECT_FALSE(other->editingZone());
    }

    // A corner and a mask point dragged on the tile: the dialog's numbers and the output's zone
    // follow at once.
    test::drag(tile, tile->toWidget({0, 0}), tile->toWidget({30, 20}));
    test::drag(tile, tile->toWidget({160, 160}), tile->toWidget({170, 180}));
    ZoneSettings expected = zone;
    expected.corners[ZoneSettings::TopLeft] = {30, 20};
    expected.masks[0][2] = {170, 180};
    EXPECT_EQ(dialog->findChild<QSpinBox*>("cornerTopLeftX")->value(), 30);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("cornerTopLeftY")->value(), 20);
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("masks")->toPlainText().toStdString(),
              "100,100 160,100 170,180 100,160");
    EXPECT_EQ(dialog->settings(), expected);
    EXPECT_EQ(converters.zone(key), expected);
    // A number typed in the dialog moves the drawing on the tile.
    dialog->findChild<QSpinBox*>("cornerBottomRightX")->setValue(240);
    expected.corners[ZoneSettings::BottomRight] = {240, 255};
    EXPECT_EQ(tile->editedZone(), expected);

    const QByteArray shots = qgetenv("LUMIVEX_SCREENSHOT_DIR");
    // What the projector draws, under the zone (as the output's points come).
    for (int i = 0; i <= 40; ++i)
        window.outputViews()->point("right", 60 + (i % 10) * 15, 60 + (i / 10) * 35, Qt::green,
                                    i % 10 != 0);
    if (!shots.isEmpty())
        window.outputViews()->grab().save(
            QString("%1/output-zone-on-its-tile.png").arg(QString::fromLocal8Bit(shots)));

    // OK keeps the zone; the tile then no longer edits, and a drag there moves nothing.
    dialog->accept();
    runEvents();
    EXPECT_FALSE(tile->editingZone());
    test::drag(tile, tile->toWidget({30, 20}), tile->toWidget({60, 60}));
    EXPECT_EQ(converters.zone(key), expected);
}
