// The effects as pure functions on the grid: the numbers of each effect, the animation step on a
// scripted counter, and that nothing but the arguments decides a result.
#include "engine/Effects.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "SimRig.h"
#include "output/TransformChain.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

// A counter that gives the readings of its script in order and counts them; reading past the
// script's end throws, so that an extra reading shows.
struct ScriptedCounter {
    std::vector<int64_t> readings;
    size_t reads = 0;
    effects::CounterReader reader() {
        return [this] { return readings.at(reads++); };
    }
};

// The state and readings with nothing due: every deadline far ahead.
AnimationState idle() {
    AnimationState a;
    a.horMirrorDeadline = a.vertMirrorDeadline = a.rotationDeadline = a.pumpDeadline = INT64_MAX;
    return a;
}

void step(AnimationState& a, const EffectParams& p, int64_t now = 1000) {
    ScriptedCounter c{{now, now, now}};
    bool redraw = false;
    effects::animationStep(a, p, c.reader(), redraw);
}

// The rotation's radians for an angle, as the animation step takes them (no rotate box ticked:
// the angle stays).
AnimationState rotatedBy(int32_t angle) {
    AnimationState a = idle();
    a.rotationAngle = angle;
    a.rotationDeadline = 0;
    a.pumpGain = 100;
    step(a, EffectParams{});
    EXPECT_EQ(a.rotationAngle, angle);
    return a;
}

// The mirrors' radians for an angle after their step from angle - 2.
AnimationState mirroredBy(int32_t angle) {
    AnimationState a = idle();
    a.horMirrorAngle = a.vertMirrorAngle = angle - 2;
    a.horMirrorDeadline = a.vertMirrorDeadline = 0;
    a.pumpGain = 100;
    step(a, EffectParams{});
    return a;
}

}  // namespace

// Pumping and the master gain share one formula: the point is pulled towards the centre 128 by
// (100 - g) % of its distance, and a result halfway between two grid lines goes to the even one.
TEST(Effects, GainPullsTowardsTheCentreRoundingHalfToEven) {
    struct Case {
        int g, v, want;
    } cases[] = {
        {15, 0, 109},    {15, 98, 124},   {15, 118, 126}, {15, 127, 128},  {15, 129, 128},
        {15, 138, 130},  {15, 158, 132},  {15, 255, 147}, {15, -1, 109},   {15, 256, 147},
        {50, 0, 64},     {50, 1, 64},     {50, 5, 66},    {50, 127, 128},  {50, 129, 128},
        {50, 131, 130},  {50, 255, 192},  {50, -6, 61},   {50, 259, 194},  {100, 0, 0},
        {100, 127, 127}, {100, 255, 255}, {100, -1, -1},  {100, 256, 256}, {1, 0, 127},
        {1, 255, 129},   {14, 118, 127},
    };
    for (const Case& k : cases)
        EXPECT_EQ(effects::gain(k.v, k.g), k.want) << k.v << " at gain " << k.g;
}

// The pump's gain applies to both coordinates; its direction turns at 15 (and below) and at 100
// (and above) at every point, and stays between them.
TEST(Effects, PumpGainsBothCoordinatesAndTurnsAtItsEnds) {
    struct Case {
        int pumpGain, directionBefore;
        GridPoint want;
        int directionAfter;
    } cases[] = {
        {15, 1, {109, 147, 2}, 0}, {14, 1, {110, 146, 2}, 0}, {50, 0, {64, 192, 2}, 0},
        {50, 1, {64, 192, 2}, 1},  {100, 0, {0, 255, 2}, 1},  {102, 0, {-3, 258, 2}, 1},
    };
    for (const Case& k : cases) {
        AnimationState a;
        a.pumpGain = k.pumpGain;
        a.pumpDirection = k.directionBefore;
        EXPECT_EQ(effects::firstHalf({0, 255, 2}, EffectParams{}, a), k.want) << k.pumpGain;
        EXPECT_EQ(a.pumpDirection, k.directionAfter) << k.pumpGain;
    }
}

// The rotation turns the point about the centre by the angle the animation step gave (units of 2
// degrees, with pi as 3.141592) and mirrors it through the centre; the results are rounded half
// to even and not yet clamped. The true pi gives other points in the rows marked.
TEST(Effects, RotationTurnsByTheAnimationsAngleWithTheProgramsPi) {
    struct Case {
        int32_t angle;
        GridPoint in, want;
    } cases[] = {
        {0, {128, 17}, {127, 16}},       {0, {0, 0}, {-1, -1}},        {0, {255, 255}, {254, 254}},
        {15, {128, 17}, {182, 31}},  // true pi: 183
        {15, {0, 0}, {80, -48}},         {15, {255, 255}, {173, 300}}, {45, {128, 17}, {238, 127}},
        {45, {200, 100}, {155, 199}},    {90, {0, 0}, {255, 255}},     {90, {200, 100}, {55, 155}},
        {179999, {0, 0}, {-6, 4}},  // true pi: -5
        {179999, {200, 100}, {198, 96}}, {90, {128, 128}, {127, 127}},
    };
    for (const Case& k : cases) {
        AnimationState a = rotatedBy(k.angle);
        for (bool left : {false, true}) {
            EffectParams p;
            (left ? p.rotateLeft : p.rotateRight) = true;
            const GridPoint got = effects::firstHalf(k.in, p, a);
            EXPECT_EQ(got, k.want) << "angle " << k.angle << " from " << k.in.x << "," << k.in.y
                                   << " got " << got.x << "," << got.y;
        }
    }
}

// Each mirror turns one coordinate about the centre line: flipped at angle 0, a quarter of it at
// 90 degrees (45 units, where the program's pi leaves a result just above a half: 159, the true
// pi gives 158), as drawn at 180 degrees; 362 is the last angle before the wrap.
TEST(Effects, MirrorsTurnOneCoordinateAboutTheCentreLine) {
    struct Case {
        int32_t angle;
        int v, want;
    } cases[] = {
        {0, 0, 256},    {0, 10, 246},  {0, 255, 1},    {0, 128, 128},   {45, 0, 160},
        {45, 6, 159},   {45, 10, 158}, {45, 100, 135}, {45, 255, 96},   {90, 6, 6},
        {90, 255, 255}, {362, 0, 258}, {362, 255, -1}, {362, 100, 156},
    };
    for (const Case& k : cases) {
        AnimationState a = mirroredBy(k.angle);
        EffectParams horizontal;
        horizontal.mirrorHorizontal = true;
        EXPECT_EQ(effects::firstHalf({77, k.v, 2}, horizontal, a), (GridPoint{77, k.want, 2}))
            << "horizontal at " << k.angle << " from " << k.v;
        EffectParams vertical;
        vertical.mirrorVertical = true;
        EXPECT_EQ(effects::firstHalf({k.v, 77, 2}, vertical, a), (GridPoint{k.want, 77, 2}))
            << "vertical at " << k.angle << " from " << k.v;
    }
}

// The second half in its order: Invert X and Y, then the swap, then the master gain, then the
// clamp to the grid, then "Invert Blank" on the colour code's eight bits (bits above stay).
TEST(Effects, SecondHalfInvertsSwapsGainsClampsAndInvertsBlank) {
    struct Case {
        bool invertX, invertY, swap, invertBlank;
        int gain;
        GridPoint in, want;
    } cases[] = {
        {false, false, false, false, 100, {10, 20, 2}, {10, 20, 2}},
        {true, false, false, false, 100, {10, 20, 2}, {245, 20, 2}},
        {false, true, false, false, 100, {10, 20, 2}, {10, 235, 2}},
        {false, false, true, false, 100, {10, 20, 2}, {20, 10, 2}},
        {true, false, true, false, 100, {10, 20, 2}, {20, 245, 2}},  // inverted, then swapped
        {false, false, false, false, 50, {0, 255, 2}, {64, 192, 2}},
        {false, false, false, false, 50, {-6, 259, 2}, {61, 194, 2}},  // gained before clamped
        {false, false, false, false, 100, {-1, 256, 2}, {0, 255, 2}},
        {false, false, false, false, 100, {-48, 300, 2}, {0, 255, 2}},
        {true, true, false, false, 100, {-1, 256, 2}, {255, 0, 2}},  // inverted before clamped
        {false, false, false, true, 100, {1, 1, 14}, {1, 1, 241}},
        {false, false, false, true, 100, {1, 1, 1}, {1, 1, 254}},
        {false, false, false, true, 100, {1, 1, 0}, {1, 1, 255}},
        {false, false, false, true, 100, {1, 1, 0x102}, {1, 1, 0x1FD}},
    };
    for (const Case& k : cases) {
        EffectParams p;
        p.invertX = k.invertX;
        p.invertY = k.invertY;
        p.swapXY = k.swap;
        p.invertBlank = k.invertBlank;
        p.masterGain = k.gain;
        const GridPoint got = effects::secondHalf(k.in, p);
        EXPECT_EQ(got, k.want) << k.in.x << "," << k.in.y << "," << k.in.colour << " gave " << got.x
                               << "," << got.y << "," << got.colour;
    }
}

// The colour override recolours a lit point only: a blank code (the blank bit, whatever colours
// it names) and a dark one (no colour bit) stay, and bits beyond the colours are kept. It comes
// first, also while aiming, and moves nothing.
TEST(Effects, ColourOverrideRecoloursLitCodesOnly) {
    struct Case {
        int code, override, want;
    } cases[] = {
        {2, 0, 2},   {14, 0, 14},     {2, 4, 4},       {6, 8, 8},       {14, 2, 2},
        {8, 14, 14}, {1, 4, 1},       {3, 4, 3},       {15, 2, 15},     {0, 4, 0},
        {16, 4, 16}, {0x12, 4, 0x14}, {0xF7, 8, 0xF7}, {0xF6, 2, 0xF2},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(effects::overrideColour(k.code, k.override), k.want) << k.code;
        for (bool aiming : {false, true}) {
            EffectParams p;
            p.colourOverride = k.override;
            p.aiming = aiming;
            AnimationState a;
            a.pumpGain = 100;
            EXPECT_EQ(effects::firstHalf({10, 20, k.code}, p, a), (GridPoint{10, 20, k.want}))
                << k.code << " under " << k.override;
        }
    }
}

// While the projectors are aimed every movement is left out (pumping, rotation, the mirrors,
// Invert X and Y, the swap) and "Invert Blank" too; the colour override, the master gain and the
// clamp stay, and the pump still turns at its ends.
TEST(Effects, AimingLeavesOutTheMovements) {
    EffectParams p;
    p.rotateRight = p.mirrorHorizontal = p.mirrorVertical = true;
    p.invertX = p.invertY = p.swapXY = p.invertBlank = true;
    p.masterGain = 50;
    p.colourOverride = 4;
    AnimationState a = rotatedBy(15);
    a.horMirrorRadians = a.vertMirrorRadians = 1.0;
    a.pumpGain = 15;
    a.pumpDirection = 1;

    AnimationState moving = a;
    const GridPoint moved = effects::secondHalf(effects::firstHalf({0, 255, 2}, p, moving), p);
    EXPECT_NE(moved, (GridPoint{64, 192, 4}));  // the movements do change this point

    p.aiming = true;
    const GridPoint first = effects::firstHalf({0, 255, 2}, p, a);
    EXPECT_EQ(first, (GridPoint{0, 255, 4}));
    EXPECT_EQ(a.pumpDirection, 0);
    EXPECT_EQ(effects::secondHalf(first, p), (GridPoint{64, 192, 4}));
    p.masterGain = 100;
    EXPECT_EQ(effects::secondHalf({-3, 300, 2}, p), (GridPoint{0, 255, 2}));
}

// The animation step reads the counter once when nothing is due, and changes nothing then.
TEST(EffectsAnimation, NothingDueReadsTheCounterOnceAndChangesNothing) {
    EffectParams p;
    p.rotateRight = p.mirrorHorizontal = true;
    p.pumpSpeed = 5;
    AnimationState a = idle();
    a.horMirrorDeadline = a.vertMirrorDeadline = a.rotationDeadline = a.pumpDeadline = 1001;
    const AnimationState before = a;
    ScriptedCounter c{{1000}};
    bool redraw = false;
    effects::animationStep(a, p, c.reader(), redraw);
    EXPECT_EQ(c.reads, 1u);
    EXPECT_EQ(a, before);
    EXPECT_FALSE(redraw);
}

// Each mirror that moves reads the counter again and takes its next deadline from that reading;
// what comes after it (the other mirror's check, the rotation, the pump) goes by the newest
// reading. A deadline is due when the reading has reached it.
TEST(EffectsAnimation, EachMovingMirrorReadsTheCounterAgain) {
    struct Case {
        int64_t horDeadline, vertDeadline;
        size_t reads;
        int64_t horNext, vertNext, rotationNext, pumpNext;
    } cases[] = {
        // hor due at the first reading; vert due only by the second one
        {0, 1050, 3, 1100 + 3 * 5000, 1200 + 7 * 5000, 1200 + 2 * 5000, 1200 + 4 * 5000},
        {1000, 1101, 2, 1100 + 3 * 5000, 1101, 1100 + 2 * 5000, 1100 + 4 * 5000},
        {5000, 1050, 1, 5000, 1050, 1000 + 2 * 5000, 1000 + 4 * 5000},
        {5000, 1000, 2, 5000, 1100 + 7 * 5000, 1100 + 2 * 5000, 1100 + 4 * 5000},
    };
    for (const Case& k : cases) {
        EffectParams p;
        p.horMirrorSpeed = 3;
        p.vertMirrorSpeed = 7;
        p.rotationSpeed = 2;
        p.pumpSpeed = 4;
        AnimationState a;
        a.horMirrorDeadline = k.horDeadline;
        a.vertMirrorDeadline = k.vertDeadline;
        a.rotationDeadline = a.pumpDeadline = 0;
        ScriptedCounter c{{1000, 1100, 1200}};
        bool redraw = false;
        effects::animationStep(a, p, c.reader(), redraw);
        EXPECT_EQ(c.reads, k.reads) << k.horDeadline << "/" << k.vertDeadline;
        EXPECT_EQ(a.horMirrorDeadline, k.horNext);
        EXPECT_EQ(a.vertMirrorDeadline, k.vertNext);
        EXPECT_EQ(a.rotationDeadline, k.rotationNext);
        EXPECT_EQ(a.pumpDeadline, k.pumpNext);
        EXPECT_EQ(redraw, k.reads > 1);
    }
}

// A mirror's angle grows by 2 to 362, whose radians it takes, and then starts at 0 again.
TEST(EffectsAnimation, MirrorAngleRunsTo362ThenWrapsToZero) {
    AnimationState a = idle();
    std::vector<int32_t> angles;
    a.horMirrorAngle = 356;
    for (int i = 0; i < 4; ++i) {
        a.horMirrorDeadline = 0;
        step(a, EffectParams{});
        angles.push_back(a.horMirrorAngle);
        if (i == 2) {
            EXPECT_EQ(a.horMirrorRadians, 362 * 3.141592 / 90);
        }
    }
    EXPECT_EQ(angles, (std::vector<int32_t>{358, 360, 0, 2}));
    EXPECT_EQ(a.horMirrorRadians, 2 * 3.141592 / 90);
    EXPECT_EQ(a.vertMirrorAngle, 0);  // not due
}

// The rotation takes the radians of its angle before it steps; the step is (30 - speed) / 4 + 1
// units for each ticked box and its spacing the speed times 5000 ticks.
TEST(EffectsAnimation, RotationStepAndSpacingFollowTheSpeed) {
    struct Case {
        int speed;
        bool left, right;
        int32_t step;
        int64_t spacing;
    } cases[] = {
        {1, false, true, 8, 5000},    {2, false, true, 8, 10000},   {6, false, true, 7, 30000},
        {27, false, true, 1, 135000}, {33, false, true, 1, 165000}, {1, false, false, 0, 5000},
        {1, true, true, 16, 5000},
    };
    for (const Case& k : cases) {
        EffectParams p;
        p.rotationSpeed = k.speed;
        p.rotateLeft = k.left;
        p.rotateRight = k.right;
        p.rotationRange = 180;
        AnimationState a = idle();
        a.rotationAngle = 10;
        a.rotationLimit = 45;
        a.rotationDeadline = 777;
        step(a, p, 777);
        EXPECT_EQ(a.rotationAngle, 10 + k.step) << k.speed;
        EXPECT_EQ(a.rotationRadians, 10 * 3.141592 / 90);
        EXPECT_EQ(a.rotationDeadline, 777 + k.spacing) << k.speed;
        step(a, p, 777 + k.spacing - 1);  // not yet due
        EXPECT_EQ(a.rotationAngle, 10 + k.step);
    }
}

// The angle wraps by a thousand whole turns, only once past them.
TEST(EffectsAnimation, RotationWrapsByAThousandTurns) {
    constexpr int32_t W = AnimationState::kRotationWrap;
    struct Case {
        int32_t angle;
        int direction;
        int32_t want;
    } cases[] = {{W - 4, 0, 4}, {W - 8, 0, W}, {-(W - 4), 1, -4}, {-(W - 8), 1, -W}};
    for (const Case& k : cases) {
        EffectParams p;
        p.rotateLeft = true;
        p.rotationRange = 180;
        AnimationState a = idle();
        a.rotationAngle = k.angle;
        a.rotationDirection = k.direction;
        a.rotationLimit = INT32_MAX;
        a.rotationDeadline = 0;
        step(a, p);
        EXPECT_EQ(a.rotationAngle, k.want) << k.angle;
    }
}

// Below the full arc the rotation swings: it turns to shrink at the limit and to grow at minus
// the limit. At the full arc (360) the ticked box decides: left shrinks, right grows.
TEST(EffectsAnimation, RotationTurnsAtItsLimitsUnlessTheArcIsFull) {
    struct Case {
        int range;
        bool left, right;
        int32_t angle;
        int direction;
        int32_t limit, wantAngle;
        int wantDirection;
    } cases[] = {
        {180, false, true, 36, 0, 45, 44, 0},      {180, false, true, 37, 0, 45, 45, 1},
        {180, false, true, 40, 0, 45, 48, 1},      {180, false, true, -36, 1, 45, -44, 1},
        {180, false, true, -37, 1, 45, -45, 0},    {180, true, false, 40, 0, 45, 48, 1},
        {359, false, true, 356, 0, 360, 364, 1},   {360, false, true, 356, 0, 360, 364, 0},
        {360, true, false, 0, 0, 360, 8, 1},       {360, true, false, -356, 1, 360, -364, 1},
        {360, false, true, -356, 1, 360, -364, 0}, {180, false, false, 50, 0, 45, 50, 1},
    };
    for (const Case& k : cases) {
        EffectParams p;
        p.rotateLeft = k.left;
        p.rotateRight = k.right;
        p.rotationRange = k.range;
        AnimationState a = idle();
        a.rotationAngle = k.angle;
        a.rotationDirection = k.direction;
        a.rotationLimit = k.limit;
        a.rotationDeadline = 0;
        step(a, p);
        EXPECT_EQ(a.rotationAngle, k.wantAngle) << k.range << " from " << k.angle;
        EXPECT_EQ(a.rotationDirection, k.wantDirection) << k.range << " from " << k.angle;
    }
}

// The pump, when on and due, steps its gain by 2 the way it runs; off, it never steps.
TEST(EffectsAnimation, PumpStepsByTwoWhenOnAndDue) {
    struct Case {
        int speed;
        int64_t deadline;
        int direction;
        int32_t wantGain;
        int64_t wantDeadline;
    } cases[] = {
        {3, 1000, 0, 52, 1000 + 15000}, {3, 0, 1, 48, 1000 + 15000},
        {3, 1001, 0, 50, 1001},         {0, 0, 0, 50, 0},
        {30, 0, 0, 52, 1000 + 150000},
    };
    for (const Case& k : cases) {
        EffectParams p;
        p.pumpSpeed = k.speed;
        AnimationState a = idle();
        a.pumpGain = 50;
        a.pumpDirection = k.direction;
        a.pumpDeadline = k.deadline;
        step(a, p, 1000);
        EXPECT_EQ(a.pumpGain, k.wantGain) << k.speed << " " << k.deadline;
        EXPECT_EQ(a.pumpDeadline, k.wantDeadline) << k.speed << " " << k.deadline;
    }
}

// A result depends on the arguments alone: two animations stepped in turn give what each gives
// stepped alone, and the same inputs give the same points again.
TEST(Effects, TwoAnimationStatesNeverInterfere) {
    EffectParams p1, p2;
    p1.rotateRight = p1.mirrorHorizontal = true;
    p1.pumpSpeed = 1;
    p1.horMirrorSpeed = 2;
    p2.rotateLeft = p2.mirrorVertical = p2.invertX = true;
    p2.rotationSpeed = 9;
    p2.masterGain = 70;
    p2.rotationRange = 120;
    AnimationState start2;
    start2.rotationLimit = 30;
    start2.pumpGain = 100;

    auto run = [](const EffectParams& p, AnimationState& a, int64_t now, int x) {
        ScriptedCounter c{{now, now + 3, now + 6}};
        bool redraw = false;
        std::vector<GridPoint> frame{{x, 255 - x, 2}, {128, x, 1}};
        effects::applyEffects(frame, p, a, c.reader(), redraw);
        return frame;
    };
    std::vector<std::vector<GridPoint>> alone1, alone2, together1, together2;
    AnimationState a1, a2 = start2;
    for (int i = 0; i < 200; ++i) alone1.push_back(run(p1, a1, i * 7000, i));
    for (int i = 0; i < 200; ++i) alone2.push_back(run(p2, a2, i * 9000, 255 - i));
    AnimationState b1, b2 = start2;
    for (int i = 0; i < 200; ++i) {
        together1.push_back(run(p1, b1, i * 7000, i));
        together2.push_back(run(p2, b2, i * 9000, 255 - i));
    }
    EXPECT_EQ(together1, alone1);
    EXPECT_EQ(together2, alone2);
    EXPECT_EQ(b1, a1);
    EXPECT_EQ(b2, a2);
    EXPECT_NE(a1, AnimationState{});  // the animations did run
    EXPECT_NE(alone1, alone2);
}

// A frame takes one animation step before its first point, whatever its length; an empty frame
// none (no reading), as a pass without points has none.
TEST(Effects, AFrameTakesOneAnimationStep) {
    EffectParams p;
    p.rotateRight = true;
    p.invertY = true;
    AnimationState a = idle();
    a.rotationAngle = 45;
    a.rotationDeadline = 0;
    a.pumpGain = 100;
    std::vector<GridPoint> frame{{128, 17, 2}, {200, 100, 1}, {128, 17, 14}};
    ScriptedCounter c{{1000}};
    bool redraw = false;
    effects::applyEffects(frame, p, a, c.reader(), redraw);
    EXPECT_EQ(c.reads, 1u);
    EXPECT_EQ(a.rotationAngle, 45 + 8);
    // Each point turned by 90 degrees (the angle before the step), then inverted in y.
    EXPECT_EQ(frame, (std::vector<GridPoint>{{238, 128, 2}, {155, 56, 1}, {238, 128, 14}}));

    std::vector<GridPoint> empty;
    const AnimationState before = a;
    a.rotationDeadline = 0;
    ScriptedCounter none{{}};
    effects::applyEffects(empty, p, a, none.reader(), redraw);
    EXPECT_EQ(none.reads, 0u);
    EXPECT_EQ(a.rotationAngle, before.rotationAngle);
}

// The output's adapter reads each parameter from its control (and the override and aiming from
// the output state), afresh at every call.
TEST(EffectsAdapter, EachParameterComesFromItsControl) {
    SimRig rig{false};
    TForm1& f = rig.form();
    TransformChain& chain = rig.app->chain;
    const EffectParams start = chain.params();
    EXPECT_EQ(start.rotationSpeed, f.sb6.position());
    EXPECT_EQ(start.masterGain, 100);
    EXPECT_EQ(start.rotationRange, 360);

    struct Case {
        const char* control;
        std::function<void()> change;
        std::function<bool(const EffectParams&)> took;
    } cases[] = {
        {"cb3", [&] { f.cb3.setChecked(true); }, [](auto& p) { return p.rotateLeft; }},
        {"cb33", [&] { f.cb33.setChecked(true); }, [](auto& p) { return p.rotateRight; }},
        {"cb4", [&] { f.cb4.setChecked(true); }, [](auto& p) { return p.mirrorHorizontal; }},
        {"cb5", [&] { f.cb5.setChecked(true); }, [](auto& p) { return p.mirrorVertical; }},
        {"cb9", [&] { f.cb9.setChecked(true); }, [](auto& p) { return p.invertX; }},
        {"cb10", [&] { f.cb10.setChecked(true); }, [](auto& p) { return p.invertY; }},
        {"cb11", [&] { f.cb11.setChecked(true); }, [](auto& p) { return p.swapXY; }},
        {"cb37", [&] { f.cb37.setChecked(true); }, [](auto& p) { return p.invertBlank; }},
        {"sb6", [&] { f.sb6.setPosition(17); }, [](auto& p) { return p.rotationSpeed == 17; }},
        {"sb8", [&] { f.sb8.setPosition(18); }, [](auto& p) { return p.horMirrorSpeed == 18; }},
        {"sb9", [&] { f.sb9.setPosition(19); }, [](auto& p) { return p.vertMirrorSpeed == 19; }},
        {"sb16", [&] { f.sb16.setPosition(20); }, [](auto& p) { return p.masterGain == 20; }},
        {"sb17", [&] { f.sb17.setPosition(21); }, [](auto& p) { return p.pumpSpeed == 21; }},
        {"tb2", [&] { f.tb2.setPosition(180); }, [](auto& p) { return p.rotationRange == 180; }},
        {"override", [&] { rig.state().colourOverride = 6; },
         [](auto& p) { return p.colourOverride == 6; }},
    };
    for (Case& k : cases) {
        EXPECT_FALSE(k.took(chain.params())) << k.control;
        k.change();
        EXPECT_TRUE(k.took(chain.params())) << k.control;
    }

    EXPECT_FALSE(chain.params().aiming);
    chain.aiming = [] { return true; };
    chain.animationStep();
    EXPECT_TRUE(chain.params().aiming);
}
