// The main window as a whole: the status bar follows the controls, the window fits small and
// large screens without clipping a control, and the laser display sits beside the controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>

#include "SimRig.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/MainWindow.h"
#include "frontend/ProjectionZoneDialog.h"
#include "platform/RasterCanvas.h"

using namespace lumivex;

namespace {

struct WindowRig {
    test::SimRig rig;
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [this](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    QString field(const char* name) {
        auto* l = window.statusBar()->findChild<QLabel*>(name);
        return l ? l->text() : QString("<no field %1>").arg(name);
    }
};

void runEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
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
        {"output running", [&] { f.Button1.setEnabled(false); }, "statusOutput", "Output running"},
        {"output stopped", [&] { f.Button1.setEnabled(true); }, "statusOutput", "Output stopped"},
        {"the measured point rate", [&] { f.Panel52.setCaption("19998 pps"); }, "statusRate",
         "Point rate: 19998 pps"},
        {"no point rate", [&] { f.Panel52.setCaption("0"); }, "statusRate", "Point rate: 0 pps"},
        {"the current picture", [&] { f.sb1.setPosition(7); }, "statusPicture", "Picture 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        runEvents();
        EXPECT_EQ(w.field(c.field).toStdString(), c.expected.toStdString());
    }
}

TEST(MainWindow, TheStatusBarShowsARunningOutput) {
    WindowRig w;
    w.rig.loadShow({"020A0A020B0B"});
    QString during;
    w.rig.after(400, [&] {
        runEvents();
        during = w.field("statusOutput");
    });
    w.rig.startAndStopAfter(800);
    EXPECT_EQ(during.toStdString(), "Output running");
    EXPECT_EQ(w.field("statusOutput").toStdString(), "Output stopped");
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
        auto* scroll = qobject_cast<QScrollArea*>(w.window.centralWidget());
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
        for (QAbstractButton* b : controls->findChildren<QAbstractButton*>()) {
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
        EXPECT_FALSE(dock->geometry().intersects(scroll->geometry()));
        EXPECT_GE(w.window.laserDisplay()->width(), 160);
    }
    QApplication::setFont(desktop);
}
