// The effects on each point, pinned to the program's exact arithmetic.
#include <gtest/gtest.h>

#include "SimRig.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// Runs one point through both halves of the transform chain: run() puts it into the shared state,
// calls firstHalf() and then secondHalf(), and reads the result back from the same fields.
// Controls and animation values set on the rig stay in force between runs of one Chain. The
// constructor sets the pump gain to 100, which leaves coordinates unscaled, so a test sees only
// the effects it turns on.
struct Chain {
    SimRig rig{false};
    std::pair<int, int> run(int x, int y, int colour = 2) {
        rig.state().x = x;
        rig.state().y = y;
        rig.state().colour = colour;
        rig.app->chain.firstHalf();
        rig.app->chain.secondHalf();
        return {rig.state().x, rig.state().y};
    }
    Chain() { rig.state().anim.pumpGain = 100; }
};
}  // namespace

// The grid takes in both ends of the range and both sides of the centre, so a stray offset,
// scaling or clamp would show.
TEST(TransformChain, WithEveryEffectOffPointsPassUnchanged) {
    Chain c;
    for (int x : {0, 1, 127, 128, 200, 255})
        for (int y : {0, 64, 255}) EXPECT_EQ(c.run(x, y), std::make_pair(x, y));
}

// Gain pulls a coordinate towards 128 by the missing percentage of its distance: at 50, 0 moves by
// 64 to 64. The ties land on even numbers whether the pull is up or down.
TEST(TransformChain, MasterGainRoundsHalfToEven) {
    Chain c;
    c.rig.form().sb16.setPosition(50);
    EXPECT_EQ(c.run(0, 255), std::make_pair(64, 192));  // 255 - 63.5 = 191.5 goes to 192
    EXPECT_EQ(TransformChain::gain(129, 50), 128);      // 129 - 0.5 = 128.5 goes to 128
    EXPECT_EQ(TransformChain::gain(127, 50), 128);      // 127 + 0.5 = 127.5 goes to 128
    EXPECT_EQ(TransformChain::gain(131, 50), 130);      // 131 - 1.5 = 129.5 goes to 130
}

// Even at angle zero the rotation takes one off each coordinate, so the centre 128 comes out as
// 127.
TEST(TransformChain, RotationAtZeroMovesByOneAndClamps) {
    Chain c;
    c.rig.form().cb33.setChecked(true);
    c.rig.state().anim.rotationRadians = 0;
    EXPECT_EQ(c.run(128, 128), std::make_pair(127, 127));
    // The halves are called apart here to show where the clamp sits: after firstHalf() a
    // coordinate may lie outside 0 to 255, as -1 does, and secondHalf() brings it back into range.
    c.rig.state().x = 0;
    c.rig.state().y = 0;
    c.rig.app->chain.firstHalf();
    EXPECT_EQ(std::make_pair(c.rig.state().x, c.rig.state().y), std::make_pair(-1, -1));
    c.rig.app->chain.secondHalf();
    EXPECT_EQ(std::make_pair(c.rig.state().x, c.rig.state().y), std::make_pair(0, 0));
}

// At zero radians x is untouched and y becomes 256 - y, not 255 - y: 20 gives 236.
TEST(TransformChain, HorizontalMirrorAtZeroFlipsY) {
    Chain c;
    c.rig.form().cb4.setChecked(true);
    c.rig.state().anim.horMirrorRadians = 0;
    EXPECT_EQ(c.run(10, 20), std::make_pair(10, 236));
    EXPECT_EQ(c.run(10, 0), std::make_pair(10, 255));  // 256 is clamped
}

TEST(TransformChain, InvertSwapAndInvertBlank) {
    Chain c;
    c.rig.form().cb9.setChecked(true);
    c.rig.form().cb11.setChecked(true);
    // The new x is the old y, 20, and the new y is the old x inverted, 255 - 10 = 245.
    EXPECT_EQ(c.run(10, 20), std::make_pair(20, 245));
    c.rig.form().cb37.setChecked(true);
    c.run(1, 1, 14);
    EXPECT_EQ(c.rig.state().colour, 241);
    c.run(1, 1, 1);
    EXPECT_EQ(c.rig.state().colour, 254);
}

// The colour override changes the colours of a lit point only: a blank point (the blank bit,
// whatever colours it names) and a dark one (no colour bit) leave as they came, and bits beyond
// the colours are kept. "Invert Blank" then inverts what the override gave.
TEST(TransformChain, ColourOverrideRecoloursLitPointsOnly) {
    // The inverted column is 255 minus the wanted code. For 0x12 under override 4, bit 0x10 is
    // kept and colour 2 gives way to 4, making 0x14, or 0xEB inverted. 0xF7 has the blank bit set,
    // so it passes as it came and inverts to 8.
    struct Case {
        int code, override, want, inverted;
    } cases[] = {
        {2, 0, 2, 253},     {14, 0, 14, 241},    {2, 4, 4, 251},   {6, 8, 8, 247},
        {14, 2, 2, 253},    {8, 14, 14, 241},    {1, 4, 1, 254},   {3, 4, 3, 252},
        {15, 2, 15, 240},   {0, 4, 0, 255},      {16, 4, 16, 239}, {0x12, 4, 0x14, 0xEB},
        {0xF7, 8, 0xF7, 8}, {0xF6, 2, 0xF2, 13},
    };
    for (const Case& k : cases) {
        for (bool invert : {false, true}) {
            // A fresh Chain for each case keeps the override and the invert box from carrying
            // over.
            Chain c;
            c.rig.form().cb37.setChecked(invert);
            c.rig.state().colourOverride = k.override;
            c.run(10, 20, k.code);
            EXPECT_EQ(c.rig.state().colour, invert ? k.inverted : k.want)
                << k.code << " under " << k.override << (invert ? " inverted" : "");
        }
    }
}

TEST(TransformChain, MirrorAngleRunsTo362ThenWrapsToZero) {
    SimRig rig;
    auto& a = rig.state().anim;
    a.horMirrorAngle = 358;
    // A deadline of 0 makes the next step due at once; it is reset before each call so that the
    // test need not wait for the counter.
    a.horMirrorDeadline = 0;
    rig.app->chain.animationStep();
    EXPECT_EQ(a.horMirrorAngle, 360);
    a.horMirrorDeadline = 0;
    rig.app->chain.animationStep();
    EXPECT_EQ(a.horMirrorAngle, 0);
    // The radians come from 362, before the wrap, while the stored angle already reads 0. The two
    // agree again only from the next step on.
    EXPECT_DOUBLE_EQ(a.horMirrorRadians, 362 * 3.141592 / 90);
    a.horMirrorDeadline = 0;
    rig.app->chain.animationStep();
    EXPECT_EQ(a.horMirrorAngle, 2);
    EXPECT_EQ(rig.state().previewRedraw, 1);
}

// A higher slider value turns more slowly: the spacing is 5000 counts times the speed, so 27 gives
// 135000, and the step falls from 8 units to 1.
TEST(TransformChain, RotationStepSizeAndSpacingFollowTheSpeedSlider) {
    const std::tuple<int, int, int64_t> cases[] = {
        {1, 8, 5000}, {2, 8, 10000}, {27, 1, 135000}, {33, 1, 165000}};
    for (auto [speed, step, spacing] : cases) {
        SimRig rig;
        rig.form().sb6.setPosition(speed);
        rig.form().cb33.setChecked(true);
        auto& a = rig.state().anim;
        a.rotationDeadline = 0;
        rig.app->chain.animationStep();
        EXPECT_EQ(a.rotationAngle, step) << speed;
        EXPECT_EQ(a.rotationDeadline, rig.app->tick.counterReading + spacing);
        rig.app->chain.animationStep();  // not yet due
        EXPECT_EQ(a.rotationAngle, step);
    }
}

TEST(TransformChain, RotateLeftAtFullArcShrinksAndTheSwingTurnsAtTheLimit) {
    SimRig rig;
    auto& a = rig.state().anim;
    rig.form().cb3.setChecked(true);
    // The angle goes 8, 0, -8: the first step adds, and direction 1 makes the later ones subtract.
    for (int i = 0; i < 3; ++i) {
        a.rotationDeadline = 0;
        rig.app->chain.animationStep();
    }
    EXPECT_EQ(a.rotationAngle, 8 - 16);  // the first step still grew, then direction 1
    EXPECT_EQ(a.rotationDirection, 1);

    // The limit is the arc in degrees divided by 4, so 180 gives 45.
    rig.form().tb2.setPosition(180);  // limit 45 units
    EXPECT_EQ(a.rotationLimit, 45);
    rig.form().cb3.setChecked(false);
    rig.form().cb33.setChecked(true);  // angle back to 0
    // The earlier part left the direction at 1; 0 makes the swing start upwards.
    a.rotationDirection = 0;
    std::vector<int> angles;
    // Twenty steps of 8 are enough for both turns: 48 is reached at index 5 and -48 at index 17.
    for (int i = 0; i < 20; ++i) {
        a.rotationDeadline = 0;
        rig.app->chain.animationStep();
        angles.push_back(a.rotationAngle);
    }
    EXPECT_EQ(angles[5], 48);  // overshoots the limit by less than a step, then turns
    EXPECT_EQ(angles[6], 40);
    EXPECT_EQ(*std::min_element(angles.begin(), angles.end()), -48);
}

TEST(TransformChain, PumpCyclesBetween14And100) {
    SimRig rig;
    rig.form().sb17.setPosition(3);
    auto& a = rig.state().anim;
    a.pumpGain = 100;
    a.pumpDirection = 1;
    std::vector<int> gains;
    for (int i = 0; i < 90; ++i) {
        a.pumpDeadline = 0;
        rig.app->chain.animationStep();
        // firstHalf() changes the point in place, so it is put back to 0 on each pass to keep
        // earlier results from feeding into later ones.
        rig.state().x = rig.state().y = 0;
        rig.app->chain.firstHalf();
        gains.push_back(a.pumpGain);
    }
    EXPECT_EQ(*std::min_element(gains.begin(), gains.end()), 14);
    EXPECT_EQ(*std::max_element(gains.begin(), gains.end()), 100);
    // Moving the slider to 0 restores full gain directly, with no animation step in between.
    rig.form().sb17.setPosition(0);
    EXPECT_EQ(a.pumpGain, 100);
}

// The arc goes to the nearest multiple of 5, so 12 falls to 10 and 13 rises to 15. The slider, its
// panel and the limit all use the snapped value, and the limit drops the remainder: 15 / 4 gives
// 3.
TEST(OutputControls, ArcSnapsToFiveAndRotateBoxesExcludeEachOther) {
    SimRig rig;
    const std::pair<int, int> snaps[] = {{12, 10}, {13, 15}, {180, 180}, {2, 0}, {358, 360}};
    for (auto [set, want] : snaps) {
        rig.form().tb2.setPosition(set);
        EXPECT_EQ(rig.form().tb2.position(), want);
        EXPECT_EQ(rig.form().Panel51.caption(), std::to_string(want));
        EXPECT_EQ(rig.state().anim.rotationLimit, want / 4);
    }
    // The angle starts away from 0 so that the reset made by the clicks can be seen.
    rig.state().anim.rotationAngle = 30;
    rig.form().cb3.click();
    rig.form().cb33.click();
    EXPECT_FALSE(rig.form().cb3.checked());
    EXPECT_EQ(rig.state().anim.rotationAngle, 0);
}

TEST(OutputControls, PanelsFollowTheirSliders) {
    SimRig rig;
    struct Case {
        Slider* slider;
        Panel* panel;
        int value;
    };
    TForm1& f = rig.form();
    const Case cases[] = {{&f.sb3, &f.Panel4, 3},   {&f.sb4, &f.Panel6, 0},
                          {&f.sb6, &f.Panel9, 33},  {&f.sb7, &f.Panel10, 20},
                          {&f.sb8, &f.Panel13, 50}, {&f.sb9, &f.Panel14, 100},
                          {&f.sb16, &f.Panel30, 1}, {&f.sb17, &f.Panel33, 30}};
    for (auto& c : cases) {
        // Setting the position is enough to refresh the caption; no click or event loop is needed.
        c.slider->setPosition(c.value);
        EXPECT_EQ(c.panel->caption(), std::to_string(c.value)) << c.slider->name();
    }
    EXPECT_EQ(rig.state().blankRepeat, 3);
    EXPECT_EQ(f.Timer5.interval(), 0);
    // Clicking the panel toggles its colour: red on the first click, the face colour again on the
    // second.
    f.Panel9.click();
    EXPECT_EQ(f.Panel9.colour(), colours::kRed);
    f.Panel9.click();
    EXPECT_EQ(f.Panel9.colour(), colours::kFace);
}
