// The facts the program writes down once: the bank switch buttons and their values, the colour
// table and the colour buttons, the virtual-key codes, slider readouts and the scope guard.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "SimRig.h"
#include "form/VirtualKeys.h"
#include "platform/ScopeExit.h"
#include "show/Colours.h"

using namespace lumivex;
using namespace lumivex::test;

// Position i carries bit i - 1, so the button captioned 3 has the value 1 << 2 = 4 and the last
// one 128. None has no bit set.
TEST(Facts, BankButtonsAreNoneThenOneToEightWithOneBitEach) {
    TForm1 form;
    // The size checks must stop the test on failure, since the loop indexes both lists with the
    // same i.
    ASSERT_EQ(form.bankButtons.size(), 9u);
    // The radio group holds the same buttons in the same order.
    ASSERT_EQ(form.bankGroup.buttons().size(), form.bankButtons.size());
    for (size_t i = 0; i < form.bankButtons.size(); ++i) {
        EXPECT_EQ(form.bankButtons[i].button, form.bankGroup.buttons()[i]);
        EXPECT_EQ(form.bankButtons[i].value, i == 0 ? 0 : 1 << (i - 1));
        EXPECT_EQ(form.bankButtons[i].button->caption(), i == 0 ? "None" : std::to_string(i));
    }
}

TEST(Facts, SelectingABankButtonSetsItsValue) {
    SimRig rig;
    for (const auto& bank : rig.form().bankButtons) {
        bank.button->click();
        EXPECT_EQ(rig.state().switchValue, bank.value) << bank.button->name();
    }
}

// The table and the buttons must agree both ways: each button's code has an entry whose name is
// the caption, and the count of distinct codes equals the table's size, so no entry lacks a
// button. Codes without an entry, such as 0 and 3, give null.
TEST(Facts, TheColourTableNamesEveryColourButton) {
    TForm1 form;
    std::set<int> codes;
    for (const ColourButton& c : kColourButtons) {
        const ColourEntry* e = colourEntry(c.code);
        ASSERT_NE(e, nullptr) << c.code;
        EXPECT_EQ((form.*c.button).caption(), e->name);
        codes.insert(c.code);
    }
    EXPECT_EQ(codes.size(), std::size(kColourTable));  // each code has one button
    EXPECT_EQ(colourEntry(0), nullptr);
    EXPECT_EQ(colourEntry(3), nullptr);
    EXPECT_EQ(CanvasPainter::editorColour(colour::kGreen), (Rgb{80, 252, 0}));
    EXPECT_EQ(CanvasPainter::previewColour(colour::kGreen), (Rgb{0, 128, 0}));
    EXPECT_EQ(CanvasPainter::previewColour(colour::kBlank), colours::kFace);
    // A code outside the table gives no colour at all, so callers must test the result before
    // using it.
    EXPECT_FALSE(CanvasPainter::editorColour(16).has_value());
}

TEST(Facts, ColourButtonsSetTheirCodeAndTheCodeItsButton) {
    SimRig rig;
    for (const ColourButton& c : kColourButtons) {
        (rig.form().*c.button).click();
        EXPECT_EQ(rig.state().colour, c.code);
        EXPECT_EQ(rig.app->editorTools.selectedColour(), c.code);
        // The lookup also works backwards, from the code to the very button on this form, not just
        // to one with the same caption.
        EXPECT_EQ(rig.app->painter.colourButton(c.code), &(rig.form().*c.button));
    }
}

TEST(Facts, VirtualKeysAreTheCharactersOfDigitsAndCapitals) {
    EXPECT_EQ(kDigit0, '0');
    EXPECT_EQ(kDigit9, '9');
    EXPECT_EQ(kLetterA, 'A');
    EXPECT_EQ(kLetterZ, 'Z');
    EXPECT_EQ(kNumpad9 - kNumpad0, 9);
    EXPECT_EQ(LiveKeys::lineOf(kLetterA + ('Q' - 'A')), 1);
    EXPECT_EQ(LiveKeys::lineOf(kNumpad0), 0);
}

TEST(Facts, ShowPositionShowsASlidersPosition) {
    Slider slider("s", -100, 100, 36);
    UpDown upDown("u", 0, 155, 136);
    Panel panel("p", "");
    showPosition(panel, slider);
    EXPECT_EQ(panel.caption(), "36");
    slider.setPosition(-7);
    showPosition(panel, slider);
    EXPECT_EQ(panel.caption(), "-7");
    showPosition(panel, upDown);
    EXPECT_EQ(panel.caption(), "136");
}

// The guard needs a name: an unnamed temporary would run its function at the end of its own
// statement instead of at the end of the block.
TEST(Facts, ScopeExitRunsOnReturnAndOnException) {
    int runs = 0;
    {
        const ScopeExit count{[&] { ++runs; }};
    }
    EXPECT_EQ(runs, 1);
    try {
        const ScopeExit count{[&] { ++runs; }};
        // Unwinding destroys the guard before the catch body is entered, so the second run has
        // happened by then.
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2);
}

TEST(Facts, StartUpGivesTheModulesTheirStartValues) {
    SimRig rig(false);
    // Each value is first moved away from its start value, so the checks below can pass only if
    // startUp sets it again. Clicking rb4 does the same for the colour, which has to return to rb2
    // and red.
    rig.app->motlist.writePosition = 6;
    rig.app->midiNotes.keyOffset = 10;
    rig.app->midiNotes.lastNote = 60;
    rig.app->editorTools.editor.snapGrid = 4;
    rig.form().rb4.click();
    rig.app->startUp();
    EXPECT_EQ(rig.app->motlist.writePosition, 0);
    EXPECT_EQ(rig.app->midiNotes.keyOffset, 36);
    EXPECT_EQ(rig.app->midiNotes.lastNote, 0);
    EXPECT_EQ(rig.app->editorTools.editor.snapGrid, 16);
    EXPECT_TRUE(rig.form().rb2.checked());
    EXPECT_EQ(rig.state().colour, colour::kRed);
    EXPECT_EQ(rig.app->editorTools.editor.lastColour, colour::kRed);
    EXPECT_EQ(rig.state().portBase, 956);
    // The expected value is read from the slider, so changing sb3's initial position does not
    // break this check.
    EXPECT_EQ(rig.state().blankRepeat, rig.form().sb3.position());
    EXPECT_EQ(rig.state().anim.rotationLimit, 360);
}
