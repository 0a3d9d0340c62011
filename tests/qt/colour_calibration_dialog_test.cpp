// The "Colour calibration" dialog: every change of a field is applied at once, Cancel applies
// the opening calibration again, OK leaves the new one, Reset the neutral one, and no field
// hands on a value out of its range.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <functional>
#include <vector>

#include "frontend/ColourCalibrationDialog.h"

using namespace lumivex;

namespace {

ColourCalibration openedWith() {
    // The three gains differ, as do the three minimums and the three blanks, so a field wired to
    // the wrong channel shows. Channels run red, green, blue, and the values in each are gain,
    // minimum and blank.
    ColourCalibration c;
    c.channels[0] = {90, 10, 2};
    c.channels[1] = {100, 0, 0};
    c.channels[2] = {75, 30, 5};
    c.shift = -2;
    c.powerLimit = 80;
    return c;
}

// A dialog and every calibration it handed on.
struct Rig {
    // Declared before the dialog, so it is built first and destroyed last: the dialog's callback
    // writes into it and must never outlive it.
    std::vector<ColourCalibration> applied;
    ColourCalibrationDialog dialog;
    // The callback holds a pointer to this rig, so the rig has to stay where it was built. The
    // dialog member, a QObject, keeps it from being copied.
    explicit Rig(const ColourCalibration& initial = openedWith())
        : dialog(
              initial, [this](const ColourCalibration& c) { applied.push_back(c); }, "Stage left") {
    }
    template <class W>
    W* field(const char* name) {
        // Looks the widget up by object name and type. These names tie the tests to the dialog: a
        // renamed field fails here with its name.
        auto* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* button(QDialogButtonBox::StandardButton which) {
        return dialog.findChild<QDialogButtonBox*>()->button(which);
    }
};

}  // namespace

TEST(ColourCalibrationDialog, OpensWithItsCalibrationAndAppliesNothingYet) {
    Rig r;
    EXPECT_EQ(r.dialog.windowTitle(), "Colour calibration - Stage left");
    EXPECT_EQ(r.dialog.calibration(), openedWith());
    // A gain has a spin box and a slider, and both have to show the opening value.
    EXPECT_EQ(r.field<QSpinBox>("blueGain")->value(), 75);
    EXPECT_EQ(r.field<QSlider>("blueGainSlider")->value(), 75);
    EXPECT_EQ(r.field<QSpinBox>("redMinimum")->value(), 10);
    EXPECT_EQ(r.field<QSpinBox>("shift")->value(), -2);
    EXPECT_EQ(r.field<QSlider>("powerLimitSlider")->value(), 80);
    // Filling the fields on opening must not pass through the path that applies a change, or the
    // output would be written to before the operator touches anything.
    EXPECT_TRUE(r.applied.empty());
}

TEST(ColourCalibrationDialog, EveryChangeOfAFieldIsAppliedAtOnce) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> change;
        // Edits a copy of the opening calibration, so the comparison also proves that all the
        // other fields stayed as they were.
        std::function<void(ColourCalibration&)> expected;
    };
    // The rows out of range show the held value being applied: a gain of 150 becomes 100, a level
    // of 300 becomes 255 and a shift of -25 becomes -10.
    const Case cases[] = {
        {"red gain", [](Rig& r) { r.field<QSpinBox>("redGain")->setValue(40); },
         [](ColourCalibration& c) { c.channels[0].gain = 40; }},
        {"green gain by its slider",
         [](Rig& r) { r.field<QSlider>("greenGainSlider")->setValue(65); },
         [](ColourCalibration& c) { c.channels[1].gain = 65; }},
        {"blue minimum", [](Rig& r) { r.field<QSpinBox>("blueMinimum")->setValue(200); },
         [](ColourCalibration& c) { c.channels[2].minimum = 200; }},
        {"green blank", [](Rig& r) { r.field<QSpinBox>("greenBlank")->setValue(7); },
         [](ColourCalibration& c) { c.channels[1].blank = 7; }},
        {"red blank", [](Rig& r) { r.field<QSpinBox>("redBlank")->setValue(255); },
         [](ColourCalibration& c) { c.channels[0].blank = 255; }},
        {"a gain above 100 %", [](Rig& r) { r.field<QSpinBox>("blueGain")->setValue(150); },
         [](ColourCalibration& c) { c.channels[2].gain = 100; }},
        {"a level above 255", [](Rig& r) { r.field<QSpinBox>("greenMinimum")->setValue(300); },
         [](ColourCalibration& c) { c.channels[1].minimum = 255; }},
        {"the shift", [](Rig& r) { r.field<QSpinBox>("shift")->setValue(7); },
         [](ColourCalibration& c) { c.shift = 7; }},
        {"a shift beyond -10", [](Rig& r) { r.field<QSpinBox>("shift")->setValue(-25); },
         [](ColourCalibration& c) { c.shift = -10; }},
        {"the power limit by its slider",
         [](Rig& r) { r.field<QSlider>("powerLimitSlider")->setValue(35); },
         [](ColourCalibration& c) { c.powerLimit = 35; }},
        {"the power limit typed",
         [](Rig& r) {
             auto* spin = r.field<QSpinBox>("powerLimit");
             // The typed digit replaces the selected 80. Without the selection it would be
             // inserted next to the old digits and the result would not be 5.
             spin->selectAll();
             QKeyEvent type(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
             // sendEvent delivers the key before it returns, so the change is already applied and
             // the event may live on the stack.
             QApplication::sendEvent(spin, &type);
         },
         [](ColourCalibration& c) { c.powerLimit = 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        c.change(r);
        ColourCalibration expected = openedWith();
        c.expected(expected);
        // Exactly one call, even where a slider and a spin box follow each other: the echo from
        // one to the other must not apply the value twice. It is fatal because back() needs an
        // entry.
        ASSERT_EQ(r.applied.size(), 1u);
        EXPECT_EQ(r.applied.back(), expected);
        EXPECT_EQ(r.dialog.calibration(), expected);
    }
}

TEST(ColourCalibrationDialog, CancelAppliesTheOpeningCalibrationAgain) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> cancel;
    };
    // In QDialog, Escape and closing the window both end in reject(), so calling it stands for the
    // two of them.
    const Case cases[] = {
        {"the Cancel button", [](Rig& r) { r.button(QDialogButtonBox::Cancel)->click(); }},
        {"Escape or the window's close", [](Rig& r) { r.dialog.reject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.field<QSpinBox>("redGain")->setValue(20);
        r.field<QSpinBox>("blueBlank")->setValue(9);
        r.field<QSpinBox>("shift")->setValue(3);
        ASSERT_EQ(r.applied.size(), 3u);
        c.cancel(r);
        // One call restores all three changed fields together, not one call for each field.
        ASSERT_EQ(r.applied.size(), 4u);
        EXPECT_EQ(r.applied.back(), openedWith());
        EXPECT_EQ(r.dialog.result(), QDialog::Rejected);
    }
    // Nothing changed, or changed and changed back: nothing to restore.
    Rig r;
    r.field<QSpinBox>("greenGain")->setValue(50);
    // The opening green gain is 100, so the dialog is back where it began; the two calls counted
    // next are the change and its return.
    r.field<QSpinBox>("greenGain")->setValue(100);
    ASSERT_EQ(r.applied.size(), 2u);
    r.button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(r.applied.size(), 2u);
}

TEST(ColourCalibrationDialog, OkLeavesTheNewCalibration) {
    Rig r;
    r.field<QSpinBox>("greenMinimum")->setValue(12);
    r.button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(r.dialog.result(), QDialog::Accepted);
    ColourCalibration expected = openedWith();
    expected.channels[1].minimum = 12;
    EXPECT_EQ(r.dialog.calibration(), expected);
    // The single call came from the edit itself, so the output already holds the new values when
    // OK is pressed.
    EXPECT_EQ(r.applied.size(), 1u);  // OK applies nothing more
}

TEST(ColourCalibrationDialog, ResetAppliesTheNeutralCalibration) {
    Rig r;
    r.button(QDialogButtonBox::Reset)->click();
    // Reset alters many fields here but hands on one complete calibration, so the output never
    // sees a half-reset mixture.
    ASSERT_EQ(r.applied.size(), 1u);
    EXPECT_EQ(r.applied.back(), ColourCalibration{});
    // The widgets follow the reset too, here from a gain of 90 and a limit of 80.
    EXPECT_EQ(r.field<QSpinBox>("redGain")->value(), 100);
    EXPECT_EQ(r.field<QSlider>("powerLimitSlider")->value(), 100);
    // Cancel after Reset goes back to what the dialog was opened with.
    r.dialog.reject();
    EXPECT_EQ(r.applied.back(), openedWith());
    // A nameless output: the title alone.
    ColourCalibrationDialog plain(ColourCalibration{}, nullptr);
    EXPECT_EQ(plain.windowTitle(), "Colour calibration");
    plain.findChild<QSpinBox*>("shift")->setValue(1);  // no callback: nothing to call
    // The dialog keeps its own calibration up to date whether or not anyone listens.
    EXPECT_EQ(plain.calibration().shift, 1);
}
