#pragma once
// The projection zone of a converter: where on the output the program's 0..255 grid lands, and
// where the beam must never be lit. It is applied to every output point after the program's own
// transform chain, and it changes nothing until the operator sets one.
//
// A point (x, y) of the grid (0..255, 128 the centre; Y grows downward, as the laser display
// shows it) goes through, in this order:
//   1. the flips: horizontal x -> 255 - x, vertical y -> 255 - y (the grid's own mirror, as the
//      "Invert" effects do, so that a flip alone loses no position);
//   2. the size about the centre 128: 128 + (x - 128) * sizeX / 100, the same for Y;
//   3. the rotation about the centre 128, in degrees with pi = 3.141592; a positive angle turns
//      +X towards +Y (clockwise on the laser display);
//   4. the offset in grid units;
//   5. the keystone: the square 0..255 is mapped onto the four corners. A convex corner
//      quadrilateral gets the projective map (straight lines stay straight; the centre of the
//      square goes to the crossing of the diagonals); any other one (three corners in a line, a
//      bow tie, all corners on one spot) gets the bilinear map;
//   6. round half to even.
// A point that steps 2 to 4 carry off the grid (before the keystone, or at the end when there is
// none) by more than one unit is dark: it is held on the grid's edge, so that the beam moves
// there blanked, but never lit there (a rotated zone would otherwise draw lit lines along the
// border). One unit is allowed for the grid's own asymmetry: 0..255 about the centre 128.
// The mapped point is also dark when it lies inside any mask polygon by the non-zero winding
// rule, each polygon on its own (an outline traced twice, or polygons that overlap, stay dark
// inside), a point on a polygon's edge or corner counting as inside. Masks are tested on the
// rounded output point, in the output's own grid (they stay where the audience is whatever the
// zone); set() draws them once into a table of the 256 x 256 grid, so that map() costs the same
// whatever the number of masks.
//
// A zone can be blocked: every point is then dark, whatever the settings. That is how a zone
// that could not be read as it was meant (a damaged line of its file, masks beyond the limits)
// keeps its converter dark rather than less masked than intended, until it is mended.
//
// Standard C++ only. map() does not allocate: everything it needs is prepared in set().
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace lumivex {

struct ZoneSettings {
    // The ranges; values outside are clamped by whoever reads them (file, dialog, script).
    static constexpr int kMinSize = 0, kMaxSize = 400;                // percent
    static constexpr int kMinOffset = -255, kMaxOffset = 255;         // grid units
    static constexpr double kMinRotation = -360, kMaxRotation = 360;  // degrees
    static constexpr int kMinCoord = 0, kMaxCoord = 255;              // corners and mask points
    // Generous limits, checked: masks beyond them block the zone instead of being dropped.
    static constexpr std::size_t kMaxMasks = 10000;        // polygons in one zone
    static constexpr std::size_t kMaxMaskPoints = 262144;  // points of all its polygons together

    using Point = std::pair<int, int>;
    using Polygon = std::vector<Point>;
    enum Corner { TopLeft, TopRight, BottomRight, BottomLeft };
    static constexpr std::array<Point, 4> kSquare{{{0, 0}, {255, 0}, {255, 255}, {0, 255}}};

    int sizeX = 100, sizeY = 100;  // percent
    int offsetX = 0, offsetY = 0;  // grid units
    double rotation = 0;           // degrees
    bool flipHorizontal = false;   // x -> 255 - x
    bool flipVertical = false;     // y -> 255 - y
    // Where the square's corners (0,0), (255,0), (255,255), (0,255) go, in that order.
    std::array<Point, 4> corners = kSquare;
    // Polygons in the output's 0..255 grid inside which the beam is always blanked; a polygon
    // needs at least three points.
    std::vector<Polygon> masks;

    bool operator==(const ZoneSettings&) const = default;
};

class ProjectionZone {
public:
    // Takes new settings; every field is held within its range, polygons of fewer than three
    // points are left out. settings() gives the settings as taken. Masks beyond the limits are
    // kept, but block the zone (limitProblem() says why) until settings within them are set.
    void set(const ZoneSettings& settings);
    const ZoneSettings& settings() const { return settings_; }
    // Whether the zone changes nothing: no geometry, no masks, not blocked.
    bool identity() const { return geometryIdentity_ && !anyMask_ && blocked().empty(); }

    // Blocks the zone for a reason from outside the settings (its file was damaged), or clears
    // that block with an empty text. Setting new settings keeps it: only a deliberate act of the
    // operator clears it.
    void setDamage(std::string why) { damage_ = std::move(why); }
    const std::string& damage() const { return damage_; }
    // Why every point is dark, or an empty text: the damage, else masks beyond the limits.
    const std::string& blocked() const { return damage_.empty() ? limitProblem_ : damage_; }

    struct Mapped {
        int x, y;
        bool masked;  // dark: inside a mask, carried off the grid, or the zone is blocked
    };
    Mapped map(int x, int y) const;
    // Whether an output point of the grid lies inside a mask.
    bool insideMask(int x, int y) const { return maskCells_[cell(x, y)]; }
    // Whether the beam's lit lines must be cut at the masks' edges (ZoneCut.h): the zone has
    // masks and is not blocked (blocked, every point is dark anyway).
    bool cutsLines() const { return anyMask_ && blocked().empty(); }
    // The grid's box about every mask (empty, min above max, without masks).
    struct Box {
        int minX, minY, maxX, maxY;
    };
    const Box& maskBox() const { return maskBox_; }

private:
    static constexpr int kMaxCoordinate = ZoneSettings::kMaxCoord;
    static std::size_t cell(int x, int y) { return static_cast<std::size_t>(y) * 256 + x; }
    void drawMasks();

    ZoneSettings settings_;
    bool geometryIdentity_ = true;
    bool keystoneIdentity_ = true;
    bool flipX_ = false, flipY_ = false;
    double cos_ = 1, sin_ = 0;
    double offsetX_ = 0, offsetY_ = 0;
    // Keystone: x = (a s + b t + c) / (g s + h t + 1), y = (d s + e t + f) / (g s + h t + 1)
    // with s, t in 0..1 (projective); or bilinear between the corners.
    bool projective_ = true;
    double a_ = 1, b_ = 0, c_ = 0, d_ = 0, e_ = 1, f_ = 0, g_ = 0, h_ = 0;
    std::array<std::pair<double, double>, 4> quad_{};
    // The grid's cells inside a mask, one a point of the 256 x 256 output grid.
    std::vector<bool> maskCells_ = std::vector<bool>(256 * 256, false);
    bool anyMask_ = false;
    Box maskBox_{kMaxCoordinate + 1, kMaxCoordinate + 1, -1, -1};
    std::string damage_;
    std::string limitProblem_;
};

}  // namespace lumivex
