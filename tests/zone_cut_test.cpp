// The cut of the beam's moves at the masks' edges: the move table, the port menu's converter and
// the Lissajous figure on it (an output's frames are in outputs_test), and the property that no
// lit line, under either colour convention, enters a mask by more than a grid unit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "LatchedBeam.h"
#include "SimRig.h"
#include "ZoneCutProperty.h"
#include "output/ZoneCut.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

using Polygon = ZoneSettings::Polygon;

ProjectionZone zoneWith(std::vector<Polygon> masks) {
    ZoneSettings s;
    s.masks = std::move(masks);
    ProjectionZone zone;
    zone.set(s);
    return zone;
}

const Polygon kSquare{{100, 100}, {150, 100}, {150, 150}, {100, 150}};

struct Pt {
    int x, y, colour;  // 0: dark
    bool operator==(const Pt&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pt& p) {
    return os << "(" << p.x << "," << p.y << " " << p.colour << ")";
}

std::vector<Pt> cutOf(const ProjectionZone& zone, ZoneCut::Point p, ZoneCut::Point q) {
    ZoneCut cut;
    cut.cut(zone, p, q);
    std::vector<Pt> out;
    for (const auto& c : cut.points()) out.push_back({c.x, c.y, c.lit ? c.colour : 0});
    return out;
}

}  // namespace

TEST(ZoneCut, CutsEachMoveAtTheMasksEdges) {
    // A ring: one polygon round the outside one way and round the hole the other way, joined by
    // a slit; the hole's winding is zero, so it is not masked.
    const Polygon ring{{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 40},
                       {40, 40}, {40, 60}, {60, 60}, {60, 40}, {20, 40}};
    // A pentagram: its middle is wound twice, masked as its points are.
    const Polygon star{{128, 20}, {188, 200}, {33, 88}, {223, 88}, {68, 200}};
    // An outline traced twice, and a square nested inside another.
    const Polygon twice{{100, 100}, {150, 100}, {150, 150}, {100, 150},
                        {100, 100}, {150, 100}, {150, 150}, {100, 150}};
    const Polygon inner{{120, 120}, {130, 120}, {130, 130}, {120, 130}};
    const Polygon far{{200, 100}, {220, 100}, {220, 150}, {200, 150}};
    struct Case {
        const char* name;
        std::vector<Polygon> masks;
        ZoneCut::Point p, q;
        std::vector<Pt> expected;
    };
    const Case cases[] = {
        {"entering: lit in the colour it goes to up to the edge, then dark",
         {kSquare},
         {50, 125, true, 2},
         {125, 125, true, 4},
         {{99, 125, 4}, {99, 125, 0}}},
        {"leaving: dark from the edge, then the colour it leaves",
         {kSquare},
         {125, 125, true, 2},
         {200, 125, true, 4},
         {{151, 125, 0}, {151, 125, 2}}},
        {"passing through",
         {kSquare},
         {50, 125, true, 2},
         {200, 125, true, 4},
         {{99, 125, 4}, {99, 125, 0}, {151, 125, 0}, {151, 125, 2}}},
        {"a blank point's end stays dark",
         {kSquare},
         {50, 125, false, 1},
         {200, 125, true, 4},
         {{99, 125, 4}, {99, 125, 0}, {151, 125, 0}}},
        {"a move between blank points is left alone",
         {kSquare},
         {50, 125, false, 1},
         {200, 125, false, 1},
         {}},
        {"a diagonal move: the cells beside the line are the edge",
         {kSquare},
         {50, 60, true, 2},
         {200, 190, true, 4},
         {{99, 103, 4}, {99, 103, 0}, {151, 147, 0}, {151, 147, 2}}},
        {"through a corner of the grid's cells at the mask's corner: cut",
         {kSquare},
         {90, 110, true, 2},
         {110, 90, true, 4},
         {{99, 101, 4}, {99, 101, 0}, {101, 99, 0}, {101, 99, 2}}},
        {"beside the corner, a unit off: nothing",
         {kSquare},
         {90, 108, true, 2},
         {108, 90, true, 4},
         {}},
        {"both ends inside: nothing to add",
         {kSquare},
         {110, 110, true, 2},
         {140, 140, true, 4},
         {}},
        {"two masks: cut at each",
         {kSquare, far},
         {50, 125, true, 2},
         {250, 125, true, 4},
         {{99, 125, 4},
          {99, 125, 0},
          {151, 125, 0},
          {151, 125, 2},
          {199, 125, 4},
          {199, 125, 0},
          {221, 125, 0},
          {221, 125, 2}}},
        {"a ring: lit again across its hole",
         {ring},
         {0, 50, true, 2},
         {100, 50, true, 4},
         {{19, 50, 4},
          {19, 50, 0},
          {41, 50, 0},
          {41, 50, 2},
          {59, 50, 4},
          {59, 50, 0},
          {81, 50, 0},
          {81, 50, 2}}},
        {"a pentagram: its twice-wound middle is one run",
         {star},
         {0, 110, true, 2},
         {255, 110, true, 4},
         {{63, 110, 4}, {63, 110, 0}, {193, 110, 0}, {193, 110, 2}}},
        {"an outline traced twice, and a square inside another: one run",
         {twice, inner},
         {50, 125, true, 2},
         {200, 125, true, 4},
         {{99, 125, 4}, {99, 125, 0}, {151, 125, 0}, {151, 125, 2}}},
        {"no masks: nothing", {}, {50, 125, true, 2}, {200, 125, true, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectionZone zone = zoneWith(c.masks);
        EXPECT_EQ(cutOf(zone, c.p, c.q), c.expected);
    }
}

TEST(ZoneCut, ALitPieceThatWouldClipTheMaskMovesOnToACleanCell) {
    // A thin sliver along the move, which crosses its tip and then its edge twice: after the
    // second crossing the first unmasked cell is 105,101, but the straight lit line from there
    // to the move's end would cross the sliver's cells; the exit moves on to 107,101.
    const ProjectionZone zone = zoneWith({{{100, 100}, {140, 110}, {100, 103}}});
    const ZoneCut::Point p{40, 86, true, 2}, q{120, 104, true, 4};
    EXPECT_EQ(cutOf(zone, p, q), (std::vector<Pt>{{100, 99, 4},
                                                  {100, 99, 0},
                                                  {101, 100, 0},
                                                  {101, 100, 2},
                                                  {104, 100, 4},
                                                  {104, 100, 0},
                                                  {107, 101, 0},
                                                  {107, 101, 2}}));
    EXPECT_EQ(cutStreamStaysOut(zone, {p, q}, false), "");
}

namespace {
// The port menu's converter (the parallel port) behind a zone with the square as its mask.
Converter& maskedPort(SimRig& rig) {
    ZoneSettings z;
    z.masks = {kSquare};
    rig.app->converters.setZone("parallel", z);
    return rig.app->converters.current();
}
}  // namespace

TEST(ZoneCut, TheMovesOfThePortMenusConverterAreCut) {
    SimRig rig;
    Converter& c = maskedPort(rig);
    c.point(50, 125, 2);
    c.point(200, 125, 2);  // through the mask
    c.point(125, 125, 2);  // into it: dark
    c.point(125, 60, 2);   // out of it
    const std::vector<Latched> beam = latched(rig.port.writes);
    const std::vector<std::tuple<int, int, bool>> expected{
        {50, 125, true},   {99, 125, true},  {99, 125, false}, {151, 125, false},
        {151, 125, true},  {200, 125, true}, {151, 125, true}, {151, 125, false},
        {125, 125, false}, {125, 99, false}, {125, 99, true},  {125, 60, true}};
    std::vector<std::tuple<int, int, bool>> got;
    for (const auto& p : beam) got.emplace_back(p.x, p.y, p.lit);
    EXPECT_EQ(got, expected);

    // After a park the beam's place is not the last point: the next point is no move to cut.
    c.park();
    rig.port.writes.clear();
    c.point(200, 125, 2);
    const std::vector<Latched> afterPark = latched(rig.port.writes);
    ASSERT_EQ(afterPark.size(), 1u);
    EXPECT_TRUE(afterPark[0].lit);

    // Blackout: every piece of a cut is dark as well.
    rig.app->converters.blackout();
    rig.port.writes.clear();
    c.point(50, 125, 2);
    c.point(200, 125, 2);
    for (const auto& p : latched(rig.port.writes)) EXPECT_FALSE(p.lit);
}

// A piece of a cut move waits for its time on the parallel port, and events run meanwhile: a
// BLACKOUT, or a Stop from another thread, that comes while one piece waits darkens every piece
// after it and the point itself.
TEST(ZoneCut, ABlackoutOrStopWhileAPieceIsPacedDarkensTheRestOfTheMove) {
    for (const bool blackout : {true, false}) {
        SCOPED_TRACE(blackout ? "BLACKOUT" : "Stop from another thread");
        SimRig rig;
        Converter& c = maskedPort(rig);
        c.point(50, 125, 2);
        rig.port.writes.clear();
        bool acted = false;
        // Due at once: it comes while the move's first piece (the entry at 99,125) is paced.
        rig.after(0, [&] {
            if (blackout)
                rig.app->converters.blackout();
            else
                rig.app->converters.emergencyStop();
            acted = true;
        });
        c.point(200, 125, 2);  // through the mask
        ASSERT_TRUE(acted);
        const std::vector<Latched> beam = latched(rig.port.writes);
        ASSERT_GE(beam.size(), 2u);
        EXPECT_TRUE(beam[0].lit);
        std::string lit;
        for (std::size_t i = 1; i < beam.size(); ++i)
            if (beam[i].lit)
                lit += "(" + std::to_string(beam[i].x) + "," + std::to_string(beam[i].y) + ") ";
        EXPECT_EQ(lit, "") << "lit after the park";
    }
}

TEST(ZoneCut, TheLissajousFiguresMovesAreCut) {
    SimRig rig;
    ZoneSettings z;
    z.masks = {kSquare};
    rig.app->converters.setZone("parallel", z);
    Converter& c = rig.app->converters.current();
    c.figurePoint(50, 125, 0);
    c.figurePoint(200, 125, 0);
    std::vector<std::tuple<int, int, bool>> got;
    for (const auto& p : latched(rig.port.writes)) got.emplace_back(p.x, p.y, p.lit);
    const std::vector<std::tuple<int, int, bool>> expected{{50, 125, true},  {99, 125, true},
                                                           {99, 125, false}, {151, 125, false},
                                                           {151, 125, true}, {200, 125, true}};
    EXPECT_EQ(got, expected);
}

TEST(ZoneCut, NoLitLineEntersAMaskUnderEitherColourConvention) {
    // Fixed seeds; each round a random zone, masks and pictures played as replayed frames.
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const CutScenario scenario = randomScenario(rng);
        const std::string failure = checkScenario(scenario);
        ASSERT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;
    }
}

TEST(ZoneCut, ThePropertyCatchesTheLinesOfAnUncutStream) {
    // The same check with the cut switched off: the lines through the masks are found.
    int caught = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        if (!checkScenario(randomScenario(rng), false).empty()) ++caught;
    }
    EXPECT_GE(caught, 20) << caught;
    ProjectionZone zone;
    ZoneSettings z;
    z.masks = {kSquare};
    zone.set(z);
    EXPECT_NE(cutStreamStaysOut(zone, {{50, 125, true, 2}, {200, 125, true, 2}}, true), "");
}

TEST(ZoneCut, AZonesFileCutShortInAMaskKeepsItsConverterDarkAndSaysWhy) {
    for (const std::string& cutShort :
         {std::string("mask=0,0 255,0 255,2"), std::string("mask=0,0 255,0 255,\r\n")}) {
        SCOPED_TRACE(cutShort);
        SimRig rig(false);
        rig.files.files["/work/3.1-zones.dat"] = "converter=parallel\r\n" + cutShort;
        rig.app->startUp();
        const std::string why = rig.app->converters.zoneBlocked("parallel");
        EXPECT_NE(why.find("3.1-zones.dat line 2"), std::string::npos) << why;
        rig.port.writes.clear();
        Converter& c = rig.app->converters.current();
        c.point(200, 200, 2);  // outside the polygon that was read
        c.point(20, 200, 2);
        const std::vector<Latched> beam = latched(rig.port.writes);
        ASSERT_EQ(beam.size(), 2u);
        for (const auto& p : beam) EXPECT_FALSE(p.lit);
    }
}

TEST(ZoneCut, TheUsbConvertersLoopedFrameHasItsWayBackCut) {
    SimRig rig;
    rig.form().EasyLaseUSB1.click();
    std::vector<std::vector<std::tuple<int, int, bool>>> frames;
    rig.easylase.addObserver({[&](const uint8_t* data, int32_t length, uint16_t) {
                                  auto& f = frames.emplace_back();
                                  // Eight bytes a point: X and Y (16 steps a grid unit), then
                                  // red, green, blue and intensity.
                                  for (int32_t i = 0; i + 8 <= length; i += 8)
                                      f.emplace_back((data[i] | data[i + 1] << 8) / 16,
                                                     (data[i + 2] | data[i + 3] << 8) / 16,
                                                     data[i + 4] || data[i + 5] || data[i + 6]);
                              },
                              nullptr, nullptr});
    ZoneSettings z;
    z.masks = {kSquare};
    rig.app->converters.setZone("usb", z);
    Converter& c = rig.app->converters.current();
    // Round the mask; the line back to 200,125 crosses it.
    for (const auto& [x, y] : {std::pair{200, 125}, {200, 20}, {50, 20}, {50, 125}})
        c.point(x, y, 2);
    c.endPass();
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<std::tuple<int, int, bool>> expected{
        {200, 125, true}, {200, 20, true},  {50, 20, true},    {50, 125, true},
        {99, 125, true},  {99, 125, false}, {151, 125, false}, {151, 125, true}};
    EXPECT_EQ(frames[0], expected);
}
