// The main window as a whole: the status bar follows the controls, the window fits small and
// large screens without clipping a control, and the laser display sits beside the controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <set>
#include <thread>

#include "ScreenSizes.h"
#include "SimRig.h"
#include "SyntheticMouse.h"
#include "WindowRig.h"
#include "app/Shell.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/MainWindow.h"
#include "frontend/ProjectionZoneDialog.h"
#include "frontend/WindowStatus.h"
#include "platform/RasterCanvas.h"
#include "show/TextLines.h"

using namespace lumivex;

namespace {

using test::runEvents;
using test::WindowRig;

QPushButton* buttonIn(QWidget* parent, const QString& text) {
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// An ILDA file of one true-colour frame (format 5) of two lit points.
std::string ildaFrame() {
    std::string b = "ILDA";
    b += std::string("\0\0\0\5", 4);
    b += std::string("frame   ") + std::string("lumivex ");
    b += std::string("\0\2\0\0\0\1\0\0", 8);  // 2 records, frame 0 of 1, projector 0
    for (int i = 0; i < 2; ++i) {
        b += std::string("\0\0\0\0", 4);                       // x, y
        b += std::string(1, static_cast<char>(i ? 0x80 : 0));  // status: last point
        b += std::string("\xff\0\0", 3);                       // blue, green, red
    }
    b += "ILDA" + std::string("\0\0\0\5", 4) + std::string(16, ' ') + std::string(8, '\0');
    return b;
}

}  // namespace

TEST(MainWindow, TheStatusBarFollowsTheControls) {
    WindowRig w;
    TForm1& f = w.rig.form();
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* field;
        QString expected;
    } cases[] = {
        {"the port panel's caption and hint",
         [&] {
             f.Panel8.setHint("Output to the EasyLase USB converter");
             f.Panel8.setCaption("USB EasyLase");
         },
         "statusConverter",
         QString::fromUtf8("USB EasyLase \u2013 Output to the EasyLase USB converter")},
        {"a hint set after the caption",
         [&] {
             f.Panel8.setCaption("Port= 888 (virtual)");
             f.Panel8.setHint("Output to the virtual converter (no parallel port opened)");
         },
         "statusConverter",
         QString::fromUtf8("Port= 888 (virtual) \u2013 Output to the virtual converter (no "
                           "parallel port opened)")},
        {"parked at start", [] {}, "statusOutput", "Parked"},
        {"blacked out", [&] { f.BlackoutButton.click(); }, "statusOutput", "BLACKOUT"},
        {"armed again", [&] { f.ArmButton.click(); }, "statusOutput", "Armed"},
        {"no point rate while stopped", [] {}, "statusRate", "Point rate: 0 pps"},
        {"the picture slider while stopped", [&] { f.sb1.setPosition(7); }, "statusPicture",
         "Picture 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        runEvents();
        EXPECT_EQ(w.field(c.field).toStdString(), c.expected.toStdString());
    }
}

// The show's thread changes controls too (the figure's Stop, run there, enables the menus and
// the picture slider): the views of such a change reach their widgets through the window's
// queue, never from that thread.
TEST(MainWindow, AControlChangedOnAnotherThreadReachesItsWidgetsOnTheWindowThread) {
    WindowRig w;
    TForm1& f = w.rig.form();
    QMenu* file = nullptr;
    for (QAction* a : w.window.menuBar()->actions())
        if (a->text() == "File") file = a->menu();
    ASSERT_NE(file, nullptr);
    f.sb1.setPosition(3);
    runEvents();
    ASSERT_TRUE(file->isEnabled());
    ASSERT_EQ(w.field("statusPicture").toStdString(), "Picture 3");
    std::thread show([&] {
        f.datei.setEnabled(false);
        f.sb1.setPosition(7);
    });
    show.join();
    // Nothing touched the widgets from the other thread: they wait for the window's round.
    EXPECT_TRUE(file->isEnabled());
    EXPECT_EQ(w.field("statusPicture").toStdString(), "Picture 3");
    runEvents();
    EXPECT_FALSE(file->isEnabled());
    EXPECT_EQ(w.field("statusPicture").toStdString(), "Picture 7");
}

TEST(MainWindow, TheStatusBarFollowsARunningShow) {
    // Three pictures of lit points at 1,000 points/s (the rate slider at 100), each shown for
    // 200 ms.
    WindowRig w;
    const std::string picture = "020A0A020B0B020C0C020D0D";
    w.rig.loadShow({picture, picture, picture}, 100, 0, 2);
    const int64_t started = w.rig.clock.nowMs();
    struct Sample {
        int64_t ms;
        QString output, rate, picture;
        int playing;
    };
    std::vector<Sample> samples;
    for (int64_t ms = 50; ms <= 1500; ms += 50)
        w.rig.after(ms, [&] {
            samples.push_back({w.rig.clock.nowMs() - started, w.field("statusOutput"),
                               w.field("statusRate"), w.field("statusPicture"),
                               w.rig.state().currentPicture});
        });
    w.rig.startAndStopAfter(1600);
    ASSERT_FALSE(samples.empty());
    std::set<int> pictures;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.ms);
        EXPECT_EQ(s.output.toStdString(), "Running");
        // The picture that plays, not the picture slider (which stays at 1 while output runs).
        EXPECT_EQ(s.picture.toStdString(), QString("Picture %1").arg(s.playing).toStdString());
        pictures.insert(s.playing);
        // Never 0 while points flow: measuring at first, then a measured rate near the set one.
        EXPECT_NE(s.rate.toStdString(), "Point rate: 0 pps");
        if (s.ms < WindowStatus::kRateWindowMs) {
            EXPECT_EQ(s.rate, QString::fromUtf8("Point rate: measuring\u2026"));
        } else {
            bool number = false;
            const int pps = s.rate.section(' ', 2, 2).toInt(&number);
            EXPECT_TRUE(number) << s.rate.toStdString();
            EXPECT_NEAR(pps, 1000, 50) << s.rate.toStdString();
        }
    }
    EXPECT_EQ(pictures, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(w.field("statusOutput").toStdString(), "Parked");
    EXPECT_EQ(w.field("statusRate").toStdString(), "Point rate: 0 pps");
    EXPECT_EQ(w.field("statusPicture").toStdString(), "Picture 1");
}

TEST(MainWindow, TheTitleNamesTheShowAndTheFileListHighlightsOnlyTheShowLoaded) {
    struct Case {
        const char* name;
        std::function<void(test::SimRig&)> act;
        QString title;  // before the caption
        int highlighted;
    } cases[] = {
        {"a show of the list, as loaded", [](test::SimRig& r) { r.form().FileListBox1.click(); },
         "a.mot", 0},
        {"a show of the list, edited",
         [](test::SimRig& r) {
             r.form().FileListBox1.click();
             r.doc().setLine(ShowDocument::pictureLine(1), "020101");
         },
         "a.mot*", 0},
        {"saved under another name",
         [](test::SimRig& r) {
             r.doc().setLine(ShowDocument::pictureLine(1), "020101");
             r.dialogs.queueSave("/shows/c.mot");
             r.form().Sequenzspeichern1.click();
         },
         "c.mot", 2},
        {"Load Sequenz of a show of the list",
         [](test::SimRig& r) {
             r.dialogs.queueOpen("/shows/b.mot");
             r.form().Sequenzladen1.click();
         },
         "b.mot", 1},
        {"Load Sequenz of a show elsewhere",
         [](test::SimRig& r) {
             r.dialogs.queueOpen("/elsewhere/c.mot");
             r.form().Sequenzladen1.click();
         },
         "c.mot", -1},
        {"Import ILDA",
         [](test::SimRig& r) {
             r.dialogs.queueOpen("/elsewhere/frames.ild");
             r.form().ImportILDA1.click();
         },
         "frames.ild (imported)", -1},
        {"the scanner test pattern", [](test::SimRig& r) { r.form().ScannerTestPattern1.click(); },
         "Scanner Test Pattern", -1},
        {"New", [](test::SimRig& r) { r.form().Neu1.click(); }, "Untitled", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig w;
        test::SimRig& r = w.rig;
        const std::string show = joinLines(test::SimRig::showLines({"020A0A020B0B"}));
        r.files.files["/shows/a.mot"] = r.files.files["/shows/b.mot"] = show;
        r.files.files["/elsewhere/c.mot"] = show;
        r.files.files["/elsewhere/frames.ild"] = ildaFrame();
        r.form().FileListBox1.setFolder("/shows");
        r.form().FileListBox1.setItemIndex(0);  // the show the list loaded last
        r.app->guarded([&] { c.act(r); });
        w.settle();
        EXPECT_TRUE(r.dialogs.messages.empty())
            << (r.dialogs.messages.empty() ? "" : r.dialogs.messages.front());
        EXPECT_EQ(
            w.window.windowTitle().toStdString(),
            (c.title + QString::fromUtf8(" \u2013 ") + QString::fromLatin1(windowCaption().c_str()))
                .toStdString());
        EXPECT_EQ(r.form().FileListBox1.itemIndex(), c.highlighted);
        auto* list = w.window.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->selectedItems().size(), c.highlighted < 0 ? 0 : 1);
    }
}

TEST(MainWindow, BlackoutIsOneStateAndItsButtonStaysLatched) {
    WindowRig w;
    TForm1& f = w.rig.form();
    w.window.resize(1366, 768);
    w.window.show();
    runEvents();
    auto* blackout = buttonIn(w.window.outputStrip(), "BLACKOUT");
    ASSERT_NE(blackout, nullptr);
    auto* state = w.window.outputStrip()->findChild<QLabel*>("outputState");
    ASSERT_NE(state, nullptr);
    const QImage released = blackout->grab().toImage();
    EXPECT_FALSE(blackout->isChecked());

    // Clicked with the mouse, and clicked again: it stays down, and the one state says so.
    for (int click = 0; click < 2; ++click) {
        test::click(blackout);
        runEvents();
        EXPECT_TRUE(blackout->isChecked());
        EXPECT_EQ(state->text().toStdString(), "BLACKOUT");
        EXPECT_EQ(w.field("statusOutput").toStdString(), "BLACKOUT");
        EXPECT_NE(blackout->grab().toImage(), released) << "the latched button looks released";
    }
    // A Start while blacked out plays dark: still BLACKOUT, not "running" beside it.
    QString during;
    w.rig.after(100, [&] { during = w.field("statusOutput"); });
    w.rig.loadShow({"020A0A020B0B"});
    w.rig.startAndStopAfter(200);
    EXPECT_EQ(during.toStdString(), "BLACKOUT");
    EXPECT_TRUE(blackout->isChecked());

    f.ArmButton.click();
    runEvents();
    EXPECT_FALSE(blackout->isChecked());
    EXPECT_EQ(blackout->grab().toImage(), released);
    EXPECT_EQ(w.field("statusOutput").toStdString(), "Armed");
    w.rig.after(100, [&] { during = w.field("statusOutput"); });
    w.rig.startAndStopAfter(200);
    EXPECT_EQ(during.toStdString(), "Running");
    EXPECT_EQ(w.field("statusOutput").toStdString(), "Parked");
}

TEST(MainWindow, ADamagedZoneIsShownInItsDialogAndOkMendsIt) {
    // The rig starts up with a zones file whose parallel-port block has a mistyped mask.
    test::SimRig rig(false);
    rig.files.files["/work/3.1-zones.dat"] =
        "converter=parallel\r\nsizeX=90\r\nmask=0,0 100,0 100;100\r\n";
    rig.app->startUp();
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [&rig](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    Converters& converters = rig.app->converters;
    ASSERT_NE(converters.zoneBlocked("parallel").find("3.1-zones.dat line 3"), std::string::npos);
    EXPECT_NE(rig.form().PanelSafety.caption().find("Dark: the projection zone is damaged"),
              std::string::npos)
        << rig.form().PanelSafety.caption();

    rig.form().ProjectionZones1.press();
    auto* dialog = window.findChild<ProjectionZoneDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->damageText().contains("kept dark: 3.1-zones.dat line 3"))
        << dialog->damageText().toStdString();
    EXPECT_EQ(dialog->settings().sizeX, 90);  // what could be read is shown
    // A change previewed while the dialog is open keeps the converter dark.
    ZoneSettings previewed = dialog->settings();
    converters.setZone("parallel", previewed);
    EXPECT_FALSE(converters.zoneBlocked("parallel").empty());
    dialog->accept();
    runEvents();
    EXPECT_EQ(converters.zoneBlocked("parallel"), "");
    EXPECT_EQ(rig.files.files["/work/3.1-zones.dat"].find("100;100"), std::string::npos);
    rig.app->showSafetyState();
    EXPECT_EQ(rig.form().PanelSafety.caption(), "");
}

TEST(MainWindow, FitsSmallAndLargeScreensWithoutClipping) {
    const QFont desktop = QApplication::font();
    struct Case {
        const char* name;
        int pointSize;
        QSize screen;
    } cases[] = {
        {"small font on 1024 x 600", 8, {1024, 600}},
        {"desktop font on 1024 x 600", 10, {1024, 600}},
        {"large font on 1920 x 1080", 14, {1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFont font = desktop;
        font.setPointSize(c.pointSize);
        QApplication::setFont(font);
        WindowRig w;
        w.window.resize(c.screen);
        w.window.show();
        runEvents();
        EXPECT_EQ(w.window.size(), c.screen) << "the window does not take the screen's size";
        EXPECT_EQ(w.window.font().pointSize(), c.pointSize)
            << "the window does not use the desktop's font";

        // Every control is reachable: the layout lies in a scroll area that holds all of it.
        auto* scroll = qobject_cast<QScrollArea*>(w.window.controlsArea());
        ASSERT_NE(scroll, nullptr);
        QWidget* controls = w.window.controls();
        for (QWidget* child : controls->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect g = child->geometry();
            EXPECT_TRUE(controls->rect().contains(g))
                << child->metaObject()->className() << " at " << g.x() << "," << g.y()
                << " lies outside the layout";
        }
        // Every caption fits its control in the desktop's font: a button's text with a little
        // room on both sides, a check box's or radio button's text beside its indicator.
        QList<QAbstractButton*> buttons = controls->findChildren<QAbstractButton*>();
        buttons += w.window.outputStrip()->findChildren<QAbstractButton*>();
        for (QAbstractButton* b : buttons) {
            if (b->text().isEmpty()) continue;
            const int need = qobject_cast<QPushButton*>(b)
                                 ? b->fontMetrics().horizontalAdvance(b->text()) + 4
                                 : b->sizeHint().width();
            EXPECT_LE(need, b->width()) << "\"" << b->text().toStdString() << "\" is clipped";
        }

        // The laser display is docked beside the controls, not over them.
        QDockWidget* dock = w.window.laserDock();
        ASSERT_NE(dock, nullptr);
        EXPECT_FALSE(dock->isFloating());
        EXPECT_TRUE(dock->isVisible());
        EXPECT_FALSE(dock->geometry().intersects(w.window.centralWidget()->geometry()));
        EXPECT_GE(w.window.laserDisplay()->width(), 160);
    }
    QApplication::setFont(desktop);
}

TEST(MainWindow, StartStopBlackoutAndArmAreOnScreenAtEverySize) {
    const QFont desktop = QApplication::font();
    const QByteArray shots = qgetenv("LUMIVEX_SCREENSHOT_DIR");
    for (const test::Screen& s : test::kScreens) {
        const QSize screen = s.size;
        SCOPED_TRACE(QString("%1 x %2").arg(screen.width()).arg(screen.height()).toStdString());
        QFont font = desktop;
        font.setPointSize(s.pointSize);
        QApplication::setFont(font);
        WindowRig w;
        w.window.resize(screen);
        w.window.show();
        runEvents();
        ASSERT_EQ(w.window.size(), screen);
        auto* scroll = qobject_cast<QScrollArea*>(w.window.controlsArea());
        ASSERT_NE(scroll, nullptr);
        // What the safety guards did is in view beside them, however long.
        w.rig.form().PanelSafety.setCaption(
            "Dark: the projection zone is damaged (3.1-zones.dat line 3: a mask point is not "
            "x,y); Scan guard blanked a still beam 12x; Watchdog parked a stalled output 2x");
        runEvents();
        auto* safety = w.window.outputStrip()->findChild<QLabel*>("PanelSafety");
        ASSERT_NE(safety, nullptr);
        const QRect safetyAt(safety->mapTo(&w.window, QPoint(0, 0)), safety->size());
        EXPECT_TRUE(w.window.rect().contains(safetyAt));
        EXPECT_GE(safety->height(), safety->heightForWidth(safety->width()))
            << "the safety panel's text is cut";
        // Wherever the controls are scrolled to, the four buttons are there, uncovered.
        const QPoint ends[] = {{0, 0}, {1 << 20, 1 << 20}};
        for (const QPoint& end : ends) {
            scroll->horizontalScrollBar()->setValue(end.x());
            scroll->verticalScrollBar()->setValue(end.y());
            runEvents();
            const QImage shot = w.window.grab().toImage();
            for (const char* text : {"Start", "Stop", "BLACKOUT", "Arm output"}) {
                SCOPED_TRACE(text);
                QPushButton* b = buttonIn(&w.window, text);
                ASSERT_NE(b, nullptr);
                EXPECT_TRUE(b->isVisible());
                const QRect r(b->mapTo(&w.window, QPoint(0, 0)), b->size());
                EXPECT_TRUE(w.window.rect().contains(r))
                    << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
                EXPECT_EQ(w.window.childAt(r.center()), b);
                // What the window shows there is the button as it draws itself (inside its
                // rounded border, whose corners show what lies behind).
                const QImage own = b->grab().toImage().convertToFormat(shot.format());
                const QRect inside = b->rect().adjusted(3, 3, -3, -3);
                EXPECT_EQ(shot.copy(inside.translated(r.topLeft())), own.copy(inside))
                    << "something covers the button";
            }
            if (end.y() == 0 && !shots.isEmpty())
                shot.save(QString("%1/screenshot-%2x%3.png")
                              .arg(QString::fromLocal8Bit(shots))
                              .arg(screen.width())
                              .arg(screen.height()));
        }
    }
    QApplication::setFont(desktop);
}

TEST(MainWindow, NoReadoutIsCut) {
    // Every slider at its ends, then each label's text must fit the label.
    const QFont desktop = QApplication::font();
    struct Case {
        int pointSize;
        QSize screen;
    } cases[] = {{8, {1024, 600}}, {10, {1024, 600}}, {14, {1920, 1080}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointSize);
        QFont font = desktop;
        font.setPointSize(c.pointSize);
        QApplication::setFont(font);
        WindowRig w;
        w.window.resize(c.screen);
        w.window.show();
        TForm1& f = w.rig.form();
        std::vector<Slider*> sliders;
        for (const auto& [name, control] : f.controls())
            if (auto* sl = dynamic_cast<Slider*>(control)) sliders.push_back(sl);
        for (bool atMax : {true, false}) {
            for (Slider* sl : sliders)
                w.rig.app->guarded([&] { sl->setPosition(atMax ? sl->max() : sl->min()); });
            runEvents();
            // Nor does the edge of the scrolled area cut one (at the size it opens with): a
            // readout is in view whole or out of it.
            QWidget* viewport = qobject_cast<QScrollArea*>(w.window.controlsArea())->viewport();
            for (QLabel* l : w.window.findChildren<QLabel*>()) {
                if (l->text().isEmpty() || l->wordWrap() || !l->isVisibleTo(&w.window)) continue;
                const int need = l->fontMetrics().horizontalAdvance(l->text());
                EXPECT_LE(need, l->contentsRect().width())
                    << "\"" << l->text().toStdString() << "\" is cut ("
                    << (l->objectName().isEmpty() ? "" : l->objectName().toStdString()) << ")";
                // (Readouts: the panels of the layout, named after their controls.)
                if (!w.window.controls()->isAncestorOf(l) || l->objectName().isEmpty()) continue;
                const QRect at(l->mapTo(viewport, QPoint(0, 0)), l->size());
                const QRect view = viewport->rect();
                if (at.bottom() < view.top() || at.top() > view.bottom()) continue;
                const bool whole = at.left() >= view.left() && at.right() <= view.right();
                const bool outside = at.right() < view.left() || at.left() > view.right();
                EXPECT_TRUE(whole || outside)
                    << "\"" << l->text().toStdString() << "\" is cut by the edge of the view at "
                    << at.x() << "," << at.y();
            }
            // The readouts of the output's sliders are in view at the size the window opens.
            for (const char* name : {"Panel3", "Panel4", "Panel6", "Panel9", "Panel10", "Panel13",
                                     "Panel14", "Panel30", "Panel33", "Panel51"}) {
                auto* l = w.window.controls()->findChild<QLabel*>(name);
                ASSERT_NE(l, nullptr) << name;
                const QRect at(l->mapTo(viewport, QPoint(0, 0)), l->size());
                EXPECT_TRUE(viewport->rect().contains(at))
                    << name << " \"" << l->text().toStdString() << "\" is out of view";
            }
        }
    }
    QApplication::setFont(desktop);
}

// The sources of time and tempo are chosen in the window, and what they wait for is told in the
// status bar, once each time the words change.
TEST(MainWindow, TheSourcesOfTimeAndTempoAreChosenInTheWindowAndToldInTheStatusBar) {
    WindowRig w;
    w.window.show();
    SyncSources& sync = w.rig.app->sync;
    const auto comboShowing = [&](const QString& text) {
        for (QComboBox* c : w.window.findChildren<QComboBox*>())
            if (c->currentText() == text) return c;
        return static_cast<QComboBox*>(nullptr);
    };
    QComboBox* tempo = comboShowing("Typed");
    QComboBox* timecode = comboShowing("Song");
    ASSERT_NE(tempo, nullptr);
    ASSERT_NE(timecode, nullptr);
    EXPECT_EQ(tempo->count(), 4);
    EXPECT_EQ(tempo->itemText(SyncSources::kLink).toStdString(), "Link");
    EXPECT_EQ(timecode->count(), 3);
    // The operator's choice (the box's "activated") reaches the model.
    // Link without a session on this machine says so.
    tempo->setCurrentIndex(SyncSources::kLink);
    emit tempo->activated(SyncSources::kLink);
    runEvents();
    EXPECT_EQ(sync.ComboTempo.itemIndex(), SyncSources::kLink);
    EXPECT_EQ(w.window.statusBar()->currentMessage().toStdString(),
              "Link is off: no network session here");
    w.window.statusBar()->clearMessage();
    tempo->setCurrentIndex(1);
    emit tempo->activated(1);
    runEvents();
    EXPECT_EQ(sync.ComboTempo.itemIndex(), SyncSources::kMidiClock);
    EXPECT_EQ(w.window.statusBar()->currentMessage().toStdString(),
              "MIDI clock: waiting for the clock");
    w.window.statusBar()->clearMessage();
    sync.ComboTimecode.setItemIndex(SyncSources::kMtc);  // the model's change reaches the box
    runEvents();
    EXPECT_EQ(timecode->currentText().toStdString(), "MTC");
    EXPECT_EQ(w.window.statusBar()->currentMessage().toStdString(), "MTC: waiting for timecode");
    // The Tap button chooses tap tempo.
    QPushButton* tap = buttonIn(w.window.controls(), "Tap");
    ASSERT_NE(tap, nullptr);
    tap->click();
    runEvents();
    EXPECT_EQ(tempo->currentText().toStdString(), "Tap");
}
