// Zones by hand: while the projection zone dialog is open, the laser display draws the zone over
// the picture and the mouse drags its keystone corners and mask points; the dialog's numbers and
// the converter's zone follow, and numbers typed in the dialog move the drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <vector>

#include "SimRig.h"
#include "SyntheticMouse.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/MainWindow.h"
#include "frontend/ProjectionZoneDialog.h"
#include "platform/RasterCanvas.h"

using namespace lumivex;

namespace {

ZoneSettings withMask() {
    ZoneSettings z;
    z.masks = {{{100, 100}, {160, 100}, {160, 160}, {100, 160}}};
    return z;
}

// A display of 600 x 512 (the square centred, 2 pixels a grid unit) editing a zone, with every
// zone the drag told.
struct DisplayRig {
    LaserDisplayWidget display;
    std::vector<ZoneSettings> told;
    explicit DisplayRig(const ZoneSettings& z = withMask()) {
        display.resize(600, 512);
        display.editZone(z);
        display.onZoneDragged = [this](const ZoneSettings& s) { told.push_back(s); };
    }
    QPointF at(double x, double y) const { return display.toWidget({x, y}); }
};

}  // namespace

TEST(ZoneDrag, TheMouseMovesTheHandleItTakes) {
    struct Case {
        const char* name;
        QPointF from, to;                             // grid points
        std::function<void(ZoneSettings&)> expected;  // nullptr: nothing is dragged
    };
    const Case cases[] = {
        {"the top left corner",
         {0, 0},
         {40, 30},
         [](ZoneSettings& z) {
             z.corners[ZoneSettings::TopLeft] = {40, 30};
         }},
        {"the bottom right corner, taken a few pixels off",
         {252, 253},
         {200, 220},
         [](ZoneSettings& z) {
             z.corners[ZoneSettings::BottomRight] = {200, 220};
         }},
        {"a corner dragged beyond the grid is held on its edge",
         {255, 0},
         {300, -40},
         [](ZoneSettings& z) {
             z.corners[ZoneSettings::TopRight] = {255, 0};
         }},
        {"a mask point",
         {160, 100},
         {180, 90},
         [](ZoneSettings& z) {
             z.masks[0][1] = {180, 90};
         }},
        {"a mask point, to a spot between grid points (rounded)",
         {100, 160},
         {90.4, 170.6},
         [](ZoneSettings& z) {
             z.masks[0][3] = {90, 171};
         }},
        {"empty space takes nothing", {50, 200}, {80, 220}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRig r;
        test::drag(&r.display, r.at(c.from.x(), c.from.y()), r.at(c.to.x(), c.to.y()));
        if (!c.expected) {
            EXPECT_TRUE(r.told.empty());
            EXPECT_EQ(r.display.editedZone(), withMask());
            continue;
        }
        ZoneSettings expected = withMask();
        c.expected(expected);
        if (expected == withMask()) {
            // Held where it was: the drag may tell intermediate spots, but ends where it began.
            EXPECT_EQ(r.display.editedZone(), expected);
            continue;
        }
        ASSERT_FALSE(r.told.empty());
        EXPECT_EQ(r.told.back(), expected);
        EXPECT_EQ(r.display.editedZone(), expected);
    }
}

TEST(ZoneDrag, NothingIsDraggedWhenNoZoneIsEdited) {
    DisplayRig r;
    r.display.endZoneEditing();
    test::drag(&r.display, r.at(0, 0), r.at(40, 30));
    EXPECT_TRUE(r.told.empty());
    EXPECT_FALSE(r.display.editingZone());
}

TEST(ZoneDrag, TheMaskIsDrawnOverThePicture) {
    // A dark display (no beam): inside the mask the overlay shades, outside it stays black; the
    // keystone's corners carry handles. Without editing everything is black.
    DisplayRig r;
    const auto pixel = [&](double x, double y) {
        const QImage image = r.display.grab().toImage();
        return QColor(image.pixel(r.at(x, y).toPoint()));
    };
    EXPECT_NE(pixel(130, 130), QColor(Qt::black));
    EXPECT_EQ(pixel(60, 60), QColor(Qt::black));
    EXPECT_NE(pixel(1, 1), QColor(Qt::black));
    r.display.endZoneEditing();
    EXPECT_EQ(pixel(130, 130), QColor(Qt::black));
    EXPECT_EQ(pixel(1, 1), QColor(Qt::black));
}

TEST(ZoneDrag, TheDialogAndTheConverterFollowTheDisplayAndBack) {
    test::SimRig rig;
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [&rig](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    window.resize(1366, 768);
    window.show();
    Converters& converters = rig.app->converters;
    const std::string key = converters.zoneKey();
    converters.setZone(key, withMask());

    rig.form().ProjectionZones1.press();
    auto* dialog = window.findChild<ProjectionZoneDialog*>();
    ASSERT_NE(dialog, nullptr);
    LaserDisplayWidget* display = window.laserDisplay();
    ASSERT_TRUE(display->editingZone());
    EXPECT_EQ(display->editedZone(), withMask());

    // A corner and a mask point dragged on the display.
    test::drag(display, display->toWidget({255, 255}), display->toWidget({230, 240}));
    test::drag(display, display->toWidget({100, 100}), display->toWidget({90, 80}));
    EXPECT_EQ(dialog->findChild<QSpinBox*>("cornerBottomRightX")->value(), 230);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("cornerBottomRightY")->value(), 240);
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("masks")->toPlainText().toStdString(),
              "90,80 160,100 160,160 100,160");
    ZoneSettings expected = withMask();
    expected.corners[ZoneSettings::BottomRight] = {230, 240};
    expected.masks[0][0] = {90, 80};
    EXPECT_EQ(dialog->settings(), expected);
    EXPECT_EQ(converters.zone(key), expected);  // previewed at once

    // A number typed in the dialog moves the drawing.
    dialog->findChild<QSpinBox*>("cornerTopLeftX")->setValue(12);
    expected.corners[ZoneSettings::TopLeft] = {12, 0};
    EXPECT_EQ(display->editedZone(), expected);

    // While the mask text is being mended, a drag moves corners but leaves the text alone.
    auto* masks = dialog->findChild<QPlainTextEdit*>("masks");
    masks->setPlainText("90,80 160,100 oops");
    ASSERT_FALSE(dialog->maskError().isEmpty());
    test::drag(display, display->toWidget({160, 160}), display->toWidget({170, 170}));
    EXPECT_EQ(masks->toPlainText().toStdString(), "90,80 160,100 oops");
    EXPECT_EQ(dialog->settings().masks, expected.masks);
    masks->setPlainText("90,80 160,100 160,160 100,160");

    // Cancel: the zone as it was, and the display no longer edits.
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(converters.zone(key), withMask());
    EXPECT_FALSE(display->editingZone());
    test::drag(display, display->toWidget({0, 0}), display->toWidget({40, 40}));
    EXPECT_EQ(converters.zone(key), withMask());
}
