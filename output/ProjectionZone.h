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
//      bow tie, all corners on one spot) gets the bilinear map. A point off the square is first
//      held on its edge, so the beam never leaves the corners' quadrilateral;
//   6. round half to even, then clamp to 0..255.
// The mapped point is masked when it lies inside any mask polygon by the even-odd rule, a point
// on a polygon's edge or corner counting as inside. Masks are tested on the rounded, clamped
// output point, in the output's own grid (they stay where the audience is whatever the zone).
//
// Standard C++ only. map() does not allocate: everything it needs is prepared in set().
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace lumivex {

struct ZoneSettings {
    // The ranges; values outside are clamped by whoever reads them (file, dialog, script).
    static constexpr int kMinSize = 0, kMaxSize = 400;                // percent
    static constexpr int kMinOffset = -255, kMaxOffset = 255;         // grid units
    static constexpr double kMinRotation = -360, kMaxRotation = 360;  // degrees
    static constexpr int kMinCoord = 0, kMaxCoord = 255;              // corners and mask points
    static constexpr std::size_t kMaxMasks = 64, kMaxMaskPoints = 256;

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
    // points are left out, masks and their points beyond the limits too. settings() gives the
    // settings as taken.
    void set(const ZoneSettings& settings);
    const ZoneSettings& settings() const { return settings_; }
    // Whether the zone changes nothing: no geometry and no masks.
    bool identity() const { return geometryIdentity_ && edges_.empty(); }

    struct Mapped {
        int x, y;
        bool masked;
    };
    Mapped map(int x, int y) const;

private:
    bool insideMask(int x, int y) const;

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
    // The masks' edges, all polygons in one array, and each polygon's edges and bounds.
    struct Edge {
        int x0, y0, x1, y1;
    };
    struct MaskRange {
        std::size_t first, count;
        int minX, minY, maxX, maxY;
    };
    std::vector<Edge> edges_;
    std::vector<MaskRange> masks_;
};

}  // namespace lumivex
