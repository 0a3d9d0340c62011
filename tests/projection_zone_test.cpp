// The projection zone of a converter: identity unless set; flips, size, rotation, offset and the
// keystone in that order, rounded half to even; a point carried off the grid is dark, held on its
// edge; masks by the non-zero winding rule of each polygon with the edge inside, tested on the
// output point; a blocked zone is dark everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "output/ProjectionZone.h"

using namespace lumivex;

namespace {

// Every point of the grid maps onto itself, unmasked.
void expectIdentityOverTheGrid(const ProjectionZone& zone) {
    // Counts each wrong point of the 65536, but only the first five are written out, so a broken
    // zone gives a readable failure and still an exact total.
    int wrong = 0;
    for (int x = 0; x <= 255; ++x)
        for (int y = 0; y <= 255; ++y) {
            const auto m = zone.map(x, y);
            if (m.x != x || m.y != y || m.masked) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "(" << x << "," << y << ") -> (" << m.x << "," << m.y << ")"
                                  << (m.masked ? " masked" : "");
            }
        }
    EXPECT_EQ(wrong, 0);
}

// The corners are taken clockwise on the screen from the top left, so the bottom right comes
// before the bottom left. Swapping those two gives a crossed quadrilateral instead of the
// trapezoids the cases below expect.
ZoneSettings keystone(ZoneSettings::Point tl, ZoneSettings::Point tr, ZoneSettings::Point br,
                      ZoneSettings::Point bl) {
    ZoneSettings s;
    s.corners = {tl, tr, br, bl};
    return s;
}

}  // namespace

TEST(ProjectionZone, IsTheIdentityOverTheWholeGridUntilSet) {
    {
        SCOPED_TRACE("never set");
        ProjectionZone zone;
        EXPECT_TRUE(zone.identity());
        expectIdentityOverTheGrid(zone);
    }
    {
        SCOPED_TRACE("set to the default settings");
        ProjectionZone zone;
        zone.set(ZoneSettings{});
        EXPECT_TRUE(zone.identity());
        expectIdentityOverTheGrid(zone);
    }
    {
        SCOPED_TRACE("set to a zone, then back to the default settings");
        ProjectionZone zone;
        // Touches size, rotation, a corner and the masks at once, so a value or a table left over
        // from any of them after the return to the defaults would show in the walk over the grid.
        ZoneSettings s;
        s.sizeX = 50;
        s.rotation = 30;
        s.corners[ZoneSettings::TopLeft] = {10, 10};
        s.masks = {{{0, 0}, {10, 0}, {10, 10}}};
        zone.set(s);
        EXPECT_FALSE(zone.identity());
        zone.set(ZoneSettings{});
        EXPECT_TRUE(zone.identity());
        expectIdentityOverTheGrid(zone);
    }
}

TEST(ProjectionZone, MapsKnownPoints) {
    struct Point {
        int x, y, toX, toY;
        // Left out in most rows, where it means lit. A dark row still gives toX and toY, because
        // the held position is checked as well.
        bool dark = false;  // carried off the grid: held on its edge, dark
    };
    struct Case {
        const char* name;
        ZoneSettings settings;
        std::vector<Point> points;
    };
    // Each row starts from fresh default settings and names only what it changes, so no row
    // depends on another.
    auto with = [](auto change) {
        ZoneSettings s;
        change(s);
        return s;
    };
    // Worked rows. At 50 %, 129 gives 128 + 0.5 = 128.5 and 127 gives 127.5; both round to the
    // even 128. At 200 %, 192 gives 256, still lit at 255, while 193 gives 258 and is dark. At the
    // low end an offset of -20 takes Y 19 to -1, lit at 0. Rotation by 90 takes (200,50), which is
    // (+72,-78) from the centre, to (128 + 78, 128 + 72) = (206,200). Flip before size takes 0 to
    // 255 and then to 191.5, so 192; size first would give 64 and then 191.
    const Case cases[] = {
        {"size 50 %: about 128, a half goes to the even neighbour",
         with([](ZoneSettings& s) { s.sizeX = s.sizeY = 50; }),
         {{0, 0, 64, 64},
          {255, 255, 192, 192},
          {129, 127, 128, 128},
          {131, 125, 130, 126},
          {128, 128, 128, 128}}},
        {"size 200 % in X only: off the grid is dark on its edge, 256 still lit at 255",
         with([](ZoneSettings& s) { s.sizeX = 200; }),
         {{0, 128, 0, 128, true},
          {192, 128, 255, 128},
          {193, 128, 255, 128, true},
          {160, 100, 192, 100},
          {96, 7, 64, 7}}},
        {"size 0: everything at the centre",
         with([](ZoneSettings& s) { s.sizeX = s.sizeY = 0; }),
         {{0, 0, 128, 128}, {255, 17, 128, 128}}},
        {"offset 10, -20",
         with([](ZoneSettings& s) { s.offsetX = 10, s.offsetY = -20; }),
         {{100, 100, 110, 80}, {0, 20, 10, 0}, {250, 10, 255, 0, true}, {0, 19, 10, 0}}},
        {"rotation 90: +X turns towards +Y",
         with([](ZoneSettings& s) { s.rotation = 90; }),
         {{255, 128, 128, 255},
          {128, 0, 255, 128},
          {200, 50, 206, 200},
          {0, 0, 255, 0},
          {255, 255, 1, 255},
          {128, 128, 128, 128}}},
        {"rotation 30 (pi = 3.141592)",
         with([](ZoneSettings& s) { s.rotation = 30; }),
         {{255, 128, 238, 191},
          {128, 0, 192, 17},
          {200, 50, 229, 96},
          {0, 0, 81, 0, true},
          {255, 255, 174, 255, true},
          {228, 128, 215, 178},
          {128, 228, 78, 215},
          {50, 200, 24, 151},
          {10, 128, 26, 69}}},
        {"rotation -45",
         with([](ZoneSettings& s) { s.rotation = -45; }),
         {{200, 50, 124, 22}, {0, 0, 0, 128, true}}},
        {"horizontal flip: x -> 255 - x",
         with([](ZoneSettings& s) { s.flipHorizontal = true; }),
         {{0, 5, 255, 5}, {100, 7, 155, 7}, {255, 0, 0, 0}, {128, 128, 127, 128}}},
        {"vertical flip: y -> 255 - y",
         with([](ZoneSettings& s) { s.flipVertical = true; }),
         {{3, 0, 3, 255}, {3, 200, 3, 55}}},
        {"both flips",
         with([](ZoneSettings& s) { s.flipHorizontal = s.flipVertical = true; }),
         {{10, 20, 245, 235}}},
        {"flip before size",
         with([](ZoneSettings& s) { s.flipHorizontal = true, s.sizeX = 50; }),
         {{0, 128, 192, 128}, {255, 128, 64, 128}}},
        {"size, then rotation, then offset",
         with([](ZoneSettings& s) { s.sizeX = s.sizeY = 50, s.rotation = 90, s.offsetX = 100; }),
         {{254, 128, 228, 191}, {0, 128, 228, 64}}},
        {"pi = 3.141592: a half turned by 90 degrees falls just short of x.5 (191.4999999999962)",
         with([](ZoneSettings& s) { s.sizeX = 50, s.rotation = 90; }),
         {{255, 128, 128, 191}}},
        {"keystone: the corners go to the given corners",
         keystone({20, 30}, {230, 10}, {250, 240}, {5, 220}),
         {{0, 0, 20, 30},
          {255, 0, 230, 10},
          {255, 255, 250, 240},
          {0, 255, 5, 220},
          {128, 128, 116, 117},
          {64, 192, 60, 170}}},
        {"keystone: a symmetric trapezoid (projective: the square's centre goes to the crossing of "
         "the diagonals, 127.5, 84.78)",
         keystone({64, 0}, {191, 0}, {255, 255}, {0, 255}),
         {{0, 0, 64, 0},
          {255, 0, 191, 0},
          {255, 255, 255, 255},
          {0, 255, 0, 255},
          {128, 128, 128, 85},
          {127, 128, 127, 85},
          {0, 128, 43, 85},
          {255, 128, 212, 85},
          {128, 255, 128, 255}}},
        {"keystone: a point off the square is held on its edge first, dark",
         with([](ZoneSettings& s) {
             // 255 + 100 = 355 is held at 255 before the keystone, so (255,0) lands exactly on the
             // top right corner, 191. Handed on unheld, it would be carried along the top edge
             // past that corner. 155 + 100 = 255 is just on the grid and stays lit.
             s.offsetX = 100;
             s.corners = {{{64, 0}, {191, 0}, {255, 255}, {0, 255}}};
         }),
         {{255, 0, 191, 0, true}, {200, 255, 255, 255, true}, {155, 255, 255, 255}}},
        {"keystone: a corner pushed inwards (not convex) is bilinear",
         keystone({0, 0}, {255, 0}, {100, 100}, {0, 255}),
         {{128, 128, 89, 89}, {255, 255, 100, 100}, {200, 100, 152, 52}, {0, 0, 0, 0}}},
        {"keystone: all corners on one spot",
         keystone({40, 50}, {40, 50}, {40, 50}, {40, 50}),
         {{0, 0, 40, 50}, {255, 255, 40, 50}, {128, 77, 40, 50}}},
        {"far off the grid",
         with([](ZoneSettings& s) { s.offsetX = 200, s.offsetY = -255; }),
         {{100, 0, 255, 0, true}, {0, 255, 200, 0}, {55, 255, 255, 0}}},
        {"400 %",
         with([](ZoneSettings& s) { s.sizeX = s.sizeY = 400; }),
         {{0, 255, 0, 255, true}, {129, 127, 132, 124}}},
        {"rotation 180: the asymmetric grid's edge 0 lands on 256, held lit one unit in",
         with([](ZoneSettings& s) { s.rotation = 180; }),
         {{0, 0, 255, 255}, {255, 255, 1, 1}, {128, 128, 128, 128}}},
    };
    // A new zone for each case, so nothing set by one row can reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectionZone zone;
        zone.set(c.settings);
        // Every row changes at least one setting, so a zone that still called itself the identity
        // would have lost it.
        EXPECT_FALSE(zone.identity());
        for (const auto& p : c.points) {
            SCOPED_TRACE("(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
            const auto m = zone.map(p.x, p.y);
            // Position and darkness are checked apart: a point held on the right edge but left lit
            // fails on the last check alone.
            EXPECT_EQ(m.x, p.toX);
            EXPECT_EQ(m.y, p.toY);
            EXPECT_EQ(m.masked, p.dark);
        }
    }
}

TEST(ProjectionZone, ASymmetricTrapezoidStaysSymmetric) {
    ProjectionZone zone;
    // The top corners 64 and 191 and the bottom corners 0 and 255 each add up to 255, so the
    // figure mirrors about 127.5, the middle of the grid 0..255 rather than the 128 that size and
    // rotation turn about.
    zone.set(keystone({64, 0}, {191, 0}, {255, 255}, {0, 255}));
    for (int x = 0; x <= 255; ++x)
        for (int y = 0; y <= 255; y += 17) {
            SCOPED_TRACE("(" + std::to_string(x) + "," + std::to_string(y) + ")");
            // Mirrored inputs must give mirrored outputs. For example (0,128) goes to X 43 and
            // (255,128) to X 212, which add up to 255, both at Y 85. The row step of 17 divides
            // 255, so the top and bottom rows are both included.
            const auto a = zone.map(x, y), b = zone.map(255 - x, y);
            EXPECT_EQ(a.x + b.x, 255);
            EXPECT_EQ(a.y, b.y);
        }
}

TEST(ProjectionZone, MasksTheOutputPointsInsideAnyPolygon) {
    using Polygon = ZoneSettings::Polygon;
    // The edge belongs to the mask, so this covers 10 to 50 inclusive both ways: 50 is dark and 51
    // is lit.
    const Polygon square = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    // A U: two legs joined at the top (Y 0..30), the notch between them open at the bottom.
    const Polygon u = {{0, 0},   {100, 0}, {100, 100}, {70, 100},
                       {70, 30}, {30, 30}, {30, 100},  {0, 100}};
    // Lies apart from the square, so the two-polygon case can tell whether each of them is tested.
    const Polygon triangle = {{200, 200}, {250, 200}, {225, 250}};
    // A five-pointed star drawn in one line: its middle is covered twice (winding 2), which the
    // even-odd rule would leave lit.
    const Polygon star = {{128, 28}, {187, 209}, {33, 97}, {223, 97}, {69, 209}};
    struct Point {
        int x, y;
        bool masked;
    };
    struct Case {
        const char* name;
        std::vector<Polygon> masks;
        // Shifts the points but not the masks, which is how the last case tells a test on the
        // output point from one on the input point.
        int offsetX;
        std::vector<Point> points;
    };
    // In the overlap case the square and the second polygon run opposite ways, so at (40,40) their
    // windings are +1 and -1. Added together they would cancel to 0 and leave it lit, so each
    // polygon has to be judged by itself. On the diagonal X + Y = 100, (33,66) adds up to 99 and
    // is dark, (34,67) to 101 and is lit. With the offset of 100, input 30 lands on 130 inside the
    // strip 120..140, while input 130 lands on 230 outside it.
    const Case cases[] = {
        {"a square: inside, outside, on the edge, on a corner",
         {square},
         0,
         {{30, 30, true},
          {5, 30, false},
          {10, 30, true},
          {50, 50, true},
          {30, 10, true},
          {51, 30, false},
          {30, 51, false},
          {9, 9, false}}},
        {"a concave polygon",
         {u},
         0,
         {{50, 60, false},
          {15, 60, true},
          {85, 60, true},
          {50, 15, true},
          {70, 60, true},
          {50, 30, true},
          {50, 31, false},
          {100, 100, true},
          {101, 50, false}}},
        {"two polygons",
         {square, triangle},
         0,
         {{30, 30, true},
          {225, 220, true},
          {225, 250, true},
          {200, 240, false},
          {128, 128, false}}},
        {"non-zero winding: the star's middle is masked as its points are",
         {star},
         0,
         {{128, 128, true}, {128, 40, true}, {60, 100, true}, {128, 5, false}}},
        {"an outline traced twice stays dark inside",
         {{{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}, {50, 10}, {50, 50}, {10, 50}}},
         0,
         {{30, 30, true}, {11, 49, true}, {51, 30, false}}},
        {"two polygons overlapping, drawn the opposite ways round: the overlap stays dark",
         {square, {{30, 30}, {30, 70}, {70, 70}, {70, 30}}},
         0,
         {{40, 40, true}, {20, 20, true}, {60, 60, true}, {60, 20, false}}},
        {"a diagonal edge: the cells on the line and left of it, none right of it",
         {{{0, 0}, {100, 0}, {0, 100}}},
         0,
         {{50, 50, true}, {51, 50, false}, {33, 66, true}, {34, 67, false}, {0, 100, true}}},
        {"the mask lies in the output: tested after the zone",
         {{{120, 0}, {140, 0}, {140, 255}, {120, 255}}},
         100,
         {{30, 50, true}, {130, 50, false}, {20, 0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneSettings s;
        s.masks = c.masks;
        s.offsetX = c.offsetX;
        ProjectionZone zone;
        zone.set(s);
        // Masks alone, with no offset, already stop a zone from being the identity, although no
        // point moves.
        EXPECT_FALSE(zone.identity());
        for (const auto& p : c.points) {
            SCOPED_TRACE("(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
            const auto m = zone.map(p.x, p.y);
            // All rows stay on the grid after the offset, the furthest reaching 230. A dark point
            // here can therefore come only from a mask and not from having been carried off the
            // edge.
            EXPECT_EQ(m.x, std::min(255, p.x + c.offsetX));
            EXPECT_EQ(m.y, p.y);
            EXPECT_EQ(m.masked, p.masked);
        }
    }
}

TEST(ProjectionZone, HoldsWhatItIsGivenWithinTheRanges) {
    ZoneSettings s;
    s.sizeX = 1000;
    s.sizeY = -5;
    s.offsetX = -999;
    // NaN compares false with everything, so an ordinary range check lets it through; it has to be
    // caught separately and becomes no rotation.
    s.rotation = std::nan("");
    // Each coordinate is held by itself: 300 comes down to 255 and -1 up to 0.
    s.corners[ZoneSettings::BottomRight] = {300, -1};
    // The first polygon has too few points to enclose anything. The second is kept with its points
    // held in range, (-5,0) becoming (0,0) and (300,300) becoming (255,255).
    s.masks = {{{0, 0}, {1, 1}}, {{-5, 0}, {300, 0}, {300, 300}}};
    ProjectionZone zone;
    zone.set(s);
    const ZoneSettings& held = zone.settings();
    EXPECT_EQ(held.sizeX, 400);
    EXPECT_EQ(held.sizeY, 0);
    EXPECT_EQ(held.offsetX, -255);
    EXPECT_EQ(held.rotation, 0);
    EXPECT_EQ(held.corners[ZoneSettings::BottomRight], (ZoneSettings::Point{255, 0}));
    // Fatal on failure, since the next check reads the first mask and must not do so in an empty
    // list.
    ASSERT_EQ(held.masks.size(), 1u);  // the two-point polygon is left out
    EXPECT_EQ(held.masks[0], (ZoneSettings::Polygon{{0, 0}, {255, 0}, {255, 255}}));
}

namespace {
// The winding number of a polygon about a point, by the signed crossings of its edges with the
// horizontal line through the point (an edge upwards left of... counted the classic way), and
// whether the point lies on an edge: the reference the mask table is checked against.
bool referenceInside(const ZoneSettings::Polygon& polygon, int px, int py) {
    int winding = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const auto [ax, ay] = polygon[i];
        // The index wraps round, so the last point joins the first and the outline needs no
        // repeated closing point.
        const auto [bx, by] = polygon[(i + 1) % polygon.size()];
        // The cross product of the edge with the line from its start to the point: zero when the
        // point is on the edge's line, otherwise its sign tells the side.
        const long long cross = static_cast<long long>(bx - ax) * (py - ay) -
                                static_cast<long long>(px - ax) * (by - ay);
        // Zero alone would accept the whole endless line, so the point must also lie within the
        // box of the two ends. An edge whose ends coincide gives zero everywhere, and the box then
        // leaves just that one point.
        if (cross == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) &&
            py >= std::min(ay, by) && py <= std::max(ay, by))
            return true;  // on the edge
        // The lower end of an edge counts and the upper end does not, so a corner level with the
        // point is not counted twice and a horizontal edge never counts. For the triangle (0,0),
        // (100,0), (0,100) and the point (10,10), the first edge is level and skipped, the second
        // rises with cross 8000 and adds one, and the third falls with cross +1000 and adds
        // nothing. The result is 1, inside.
        if (ay <= py) {
            if (by > py && cross > 0) ++winding;  // upwards, the point on its left
        } else if (by <= py && cross < 0) {
            --winding;  // downwards, the point on its right
        }
    }
    // Either sign means inside, so the direction in which the outline was drawn makes no
    // difference.
    return winding != 0;
}
}  // namespace

TEST(ProjectionZone, MasksMatchAReferenceWindingNumberOverTheWholeGrid) {
    // Random polygons of every shape (self-crossing, retraced, degenerate edges), one to three a
    // zone, compared cell by cell with the winding number of each polygon.
    std::mt19937 random(20261216);
    // At least three points, so no polygon is dropped by the zone and the reference can use the
    // same list. The fixed seed repeats a run, though other standard libraries may draw other
    // shapes; the comparison depends on none in particular.
    std::uniform_int_distribution<int> coord(0, 255), count(3, 12), polygons(1, 3);
    for (int round = 0; round < 40; ++round) {
        ZoneSettings s;
        for (int p = polygons(random); p > 0; --p) {
            ZoneSettings::Polygon polygon;
            for (int n = count(random); n > 0; --n)
                polygon.emplace_back(coord(random), coord(random));
            s.masks.push_back(polygon);
        }
        // Only masks are set, so each point maps onto itself and the reference can be asked about
        // the input point directly.
        ProjectionZone zone;
        zone.set(s);
        int wrong = 0;
        for (int y = 0; y <= 255; ++y)
            for (int x = 0; x <= 255; ++x) {
                bool expected = false;
                // The polygons are joined by "or", never by adding their windings, just as the
                // zone must treat them.
                for (const auto& polygon : s.masks)
                    expected = expected || referenceInside(polygon, x, y);
                // The counter goes up only on a mismatch. Three are written out per round, and the
                // check after the loops reports the total.
                if (zone.map(x, y).masked != expected && ++wrong <= 3)
                    ADD_FAILURE() << "round " << round << " (" << x << "," << y << ") expected "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0) << "round " << round;
    }
}

TEST(ProjectionZone, ABlockedZoneIsDarkEverywhereUntilItsBlockIsCleared) {
    // The offset makes these settings differ from the defaults set later, so the end of the block
    // shows which of the two the zone holds.
    ZoneSettings s;
    s.offsetX = 10;
    ProjectionZone zone;
    zone.set(s);
    zone.setDamage("3.1-zones.dat line 4: mask: 'x' is not a point");
    EXPECT_FALSE(zone.identity());
    EXPECT_EQ(zone.blocked(), "3.1-zones.dat line 4: mask: 'x' is not a point");
    // New settings (the dialog's preview, a script) keep the block.
    zone.set(ZoneSettings{});
    // The step of 15 divides 255, so the border is sampled too. The assertion stops at the first
    // lit point, as one is enough to break the rule.
    for (int x = 0; x <= 255; x += 15)
        for (int y = 0; y <= 255; y += 15) ASSERT_TRUE(zone.map(x, y).masked);
    zone.setDamage("");
    // The default settings given during the block were taken, not ignored: with the old offset of
    // 10 still held, this would be false.
    EXPECT_TRUE(zone.identity());
    EXPECT_FALSE(zone.map(128, 128).masked);

    // Masks beyond the limits are kept, and block the zone rather than being dropped.
    ZoneSettings many;
    // One small triangle repeated, far from (200,200), so darkness there can only come from the
    // block and not from a mask.
    many.masks.assign(ZoneSettings::kMaxMasks + 1, {{0, 0}, {1, 0}, {1, 1}});
    zone.set(many);
    EXPECT_EQ(zone.settings().masks.size(), ZoneSettings::kMaxMasks + 1);
    EXPECT_NE(zone.blocked().find("10001 masks, more than the 10000"), std::string::npos)
        << zone.blocked();
    EXPECT_TRUE(zone.map(200, 200).masked);
    // Exactly the limit is allowed. Unlike the damage text above, this block comes from the
    // settings themselves, so setting a list that fits lifts it.
    many.masks.pop_back();
    zone.set(many);
    EXPECT_EQ(zone.blocked(), "");
    EXPECT_FALSE(zone.map(200, 200).masked);
}

TEST(ProjectionZone, ARotatedZoneDrawsNoLitLineAlongTheBorder) {
    // The picture's frame, every point of its four sides, turned by 30 degrees: the corners swing
    // off the grid. Held on the edge they would trace lit lines along the border (every dark point
    // below); dark, only the points within about a unit of the grid's edge land there: a few at
    // each of the eight places where the frame's sides cross the border.
    ZoneSettings s;
    s.rotation = 30;
    ProjectionZone zone;
    zone.set(s);
    // A dark point is counted as dark even though it is held on the border; only lit ones can draw
    // a line there.
    int litOnBorder = 0, dark = 0;
    for (int i = 0; i <= 255; ++i)
        for (const auto& [x, y] :
             {std::pair{i, 0}, std::pair{i, 255}, std::pair{0, i}, std::pair{255, i}}) {
            const auto m = zone.map(x, y);
            if (m.masked)
                ++dark;
            else if (m.x == 0 || m.x == 255 || m.y == 0 || m.y == 255)
                ++litOnBorder;
        }
    // Shows that the rotation really carries much of the frame off the grid. Without that, the
    // limit on border points below would prove little.
    EXPECT_GT(dark, 300);  // the corners' stretches of the frame
    // Allows five points for each of the eight crossings.
    EXPECT_LE(litOnBorder, 40) << "lit points on the grid's border";
}
