// The "Projection zone" dialog: every change of a field is previewed at once, Cancel previews
// the opening settings again, OK leaves the new settings, Reset the identity zone, and a bad mask
// line shows its error without a broken polygon ever reaching the preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <functional>
#include <vector>

#include "frontend/ProjectionZoneDialog.h"

using namespace lumivex;

namespace {

ZoneSettings openedWith() {
    ZoneSettings z;
    z.sizeX = 90;
    z.offsetY = -4;
    z.rotation = 2.5;
    z.masks = {{{0, 200}, {60, 200}, {60, 255}}};
    return z;
}

// A dialog and every settings its preview was handed.
struct Rig {
    std::vector<ZoneSettings> previews;
    ProjectionZoneDialog dialog;
    explicit Rig(const ZoneSettings& initial = openedWith())
        : dialog(
              initial, [this](const ZoneSettings& s) { previews.push_back(s); }, "usb") {}
    template <class W>
    W* field(const char* name) {
        auto* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* button(QDialogButtonBox::StandardButton which) {
        return dialog.findChild<QDialogButtonBox*>()->button(which);
    }
};

}  // namespace

TEST(ProjectionZoneDialog, OpensWithItsSettingsAndPreviewsNothingYet) {
    Rig r;
    EXPECT_EQ(r.dialog.windowTitle(), "Projection zone - usb");
    EXPECT_EQ(r.dialog.settings(), openedWith());
    EXPECT_EQ(r.field<QSpinBox>("sizeX")->value(), 90);
    EXPECT_EQ(r.field<QSlider>("sizeXSlider")->value(), 90);
    EXPECT_EQ(r.field<QPlainTextEdit>("masks")->toPlainText(), "0,200 60,200 60,255");
    EXPECT_TRUE(r.previews.empty());
    EXPECT_TRUE(r.dialog.maskError().isEmpty());
}

TEST(ProjectionZoneDialog, EveryChangeOfAFieldIsPreviewedAtOnce) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> change;
        std::function<void(ZoneSettings&)> expected;
    };
    const Case cases[] = {
        {"size X", [](Rig& r) { r.field<QSpinBox>("sizeX")->setValue(50); },
         [](ZoneSettings& z) { z.sizeX = 50; }},
        {"size Y by its slider", [](Rig& r) { r.field<QSlider>("sizeYSlider")->setValue(150); },
         [](ZoneSettings& z) { z.sizeY = 150; }},
        {"offset X", [](Rig& r) { r.field<QSpinBox>("offsetX")->setValue(-30); },
         [](ZoneSettings& z) { z.offsetX = -30; }},
        {"offset Y", [](Rig& r) { r.field<QSpinBox>("offsetY")->setValue(12); },
         [](ZoneSettings& z) { z.offsetY = 12; }},
        {"rotation", [](Rig& r) { r.field<QDoubleSpinBox>("rotation")->setValue(-12.25); },
         [](ZoneSettings& z) { z.rotation = -12.25; }},
        {"rotation by its slider (tenths)",
         [](Rig& r) { r.field<QSlider>("rotationSlider")->setValue(305); },
         [](ZoneSettings& z) { z.rotation = 30.5; }},
        {"horizontal flip", [](Rig& r) { r.field<QCheckBox>("flipHorizontal")->click(); },
         [](ZoneSettings& z) { z.flipHorizontal = true; }},
        {"vertical flip", [](Rig& r) { r.field<QCheckBox>("flipVertical")->click(); },
         [](ZoneSettings& z) { z.flipVertical = true; }},
        {"top left corner X", [](Rig& r) { r.field<QSpinBox>("cornerTopLeftX")->setValue(20); },
         [](ZoneSettings& z) { z.corners[ZoneSettings::TopLeft].first = 20; }},
        {"bottom right corner Y",
         [](Rig& r) { r.field<QSpinBox>("cornerBottomRightY")->setValue(240); },
         [](ZoneSettings& z) { z.corners[ZoneSettings::BottomRight].second = 240; }},
        {"the masks",
         [](Rig& r) {
             r.field<QPlainTextEdit>("masks")->setPlainText(
                 "1,1 5,1 5,5\n\n10,10 20,10 20,20 10,20");
         },
         [](ZoneSettings& z) {
             z.masks = {{{1, 1}, {5, 1}, {5, 5}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        c.change(r);
        ZoneSettings expected = openedWith();
        c.expected(expected);
        ASSERT_EQ(r.previews.size(), 1u);
        EXPECT_EQ(r.previews.back(), expected);
        EXPECT_EQ(r.dialog.settings(), expected);
    }
}

TEST(ProjectionZoneDialog, CancelPreviewsTheOpeningSettingsAgain) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> cancel;
    };
    const Case cases[] = {
        {"the Cancel button", [](Rig& r) { r.button(QDialogButtonBox::Cancel)->click(); }},
        {"Escape or the window's close", [](Rig& r) { r.dialog.reject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.field<QSpinBox>("sizeX")->setValue(20);
        r.field<QCheckBox>("flipVertical")->click();
        r.field<QPlainTextEdit>("masks")->setPlainText("");
        ASSERT_EQ(r.previews.size(), 3u);
        c.cancel(r);
        ASSERT_EQ(r.previews.size(), 4u);
        EXPECT_EQ(r.previews.back(), openedWith());
        EXPECT_EQ(r.dialog.result(), QDialog::Rejected);
    }
    // Nothing changed: nothing to restore.
    Rig r;
    r.button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(r.previews.empty());
}

TEST(ProjectionZoneDialog, OkLeavesTheNewSettings) {
    Rig r;
    r.field<QSpinBox>("offsetX")->setValue(7);
    r.button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(r.dialog.result(), QDialog::Accepted);
    ZoneSettings expected = openedWith();
    expected.offsetX = 7;
    EXPECT_EQ(r.dialog.settings(), expected);
    EXPECT_EQ(r.previews.size(), 1u);  // OK previews nothing more
}

TEST(ProjectionZoneDialog, ResetPreviewsTheIdentityZone) {
    Rig r;
    r.button(QDialogButtonBox::Reset)->click();
    ASSERT_EQ(r.previews.size(), 1u);
    EXPECT_EQ(r.previews.back(), ZoneSettings{});
    EXPECT_EQ(r.dialog.settings(), ZoneSettings{});
    EXPECT_EQ(r.field<QSpinBox>("cornerBottomRightX")->value(), 255);
    EXPECT_TRUE(r.field<QPlainTextEdit>("masks")->toPlainText().isEmpty());
}

TEST(ProjectionZoneDialog, ABadMaskLineShowsItsErrorAndNeverReachesThePreview) {
    struct Case {
        const char* name;
        QString text;
        QString error;
    };
    const Case cases[] = {
        {"a point without its Y", "1,1 5,1 5,5\n1,1 2 3,3", "Mask line 2: '2' is not a point x,y"},
        {"two points", "1,1 5,1", "Mask line 1: a mask needs at least three points"},
        {"a point off the grid", "\n\n0,0 256,0 0,9",
         "Mask line 3: the point '256,0' lies outside"},
        {"a word", "1,1 5,1 5,5 x", "Mask line 1: 'x' is not a point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        auto* masks = r.field<QPlainTextEdit>("masks");
        auto* error = r.field<QLabel>("maskError");
        QPushButton* ok = r.button(QDialogButtonBox::Ok);
        masks->setPlainText(c.text);
        EXPECT_TRUE(r.dialog.maskError().startsWith(c.error)) << r.dialog.maskError().toStdString();
        EXPECT_FALSE(error->isHidden());
        EXPECT_EQ(error->text(), r.dialog.maskError());
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_TRUE(r.previews.empty());
        // Other fields are still previewed, with the masks last taken.
        r.field<QSpinBox>("sizeY")->setValue(60);
        ASSERT_EQ(r.previews.size(), 1u);
        EXPECT_EQ(r.previews.back().masks, openedWith().masks);
        // OK is refused while the error stands.
        r.dialog.accept();
        EXPECT_NE(r.dialog.result(), QDialog::Accepted);
        // Mended, the text is taken.
        masks->setPlainText("1,1 5,1 5,5\n7,7 9,7 9,9");
        EXPECT_TRUE(r.dialog.maskError().isEmpty());
        EXPECT_TRUE(error->isHidden());
        EXPECT_TRUE(ok->isEnabled());
        ASSERT_EQ(r.previews.size(), 2u);
        EXPECT_EQ(r.previews.back().masks,
                  (std::vector<ZoneSettings::Polygon>{{{1, 1}, {5, 1}, {5, 5}},
                                                      {{7, 7}, {9, 7}, {9, 9}}}));
        for (const auto& p : r.previews)
            for (const auto& polygon : p.masks) EXPECT_GE(polygon.size(), 3u);
    }
}

TEST(ProjectionZoneDialog, FitsA1024x600ScreenWithItsButtonRow) {
    // At the size it opens with, in the desktop's font and larger, with the damage notice and
    // many masks: the dialog with its title bar fits the screen, and OK, Cancel and Reset lie
    // inside it, uncovered.
    const QFont desktop = QApplication::font();
    constexpr int kTitleBar = 40;
    for (int pointSize : {8, 10, 14}) {
        SCOPED_TRACE(pointSize);
        QFont font = desktop;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        ZoneSettings z = openedWith();
        for (int i = 0; i < 30; ++i) z.masks.push_back({{i, 0}, {i + 10, 0}, {i + 10, 10}});
        Rig r(z);
        r.dialog.showDamage("3.1-zones.dat line 3: a mask point is not x,y");
        r.dialog.show();
        QCoreApplication::processEvents();
        const QSize size = r.dialog.frameGeometry().size();
        EXPECT_LE(size.width(), 1024);
        EXPECT_LE(size.height() + kTitleBar, 600) << size.height();
        for (auto which :
             {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Reset}) {
            QPushButton* b = r.button(which);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->isVisible());
            const QRect at(b->mapTo(&r.dialog, QPoint(0, 0)), b->size());
            EXPECT_TRUE(r.dialog.rect().contains(at)) << b->text().toStdString();
            EXPECT_EQ(r.dialog.childAt(at.center()), b) << b->text().toStdString();
        }
    }
    QApplication::setFont(desktop);
}
