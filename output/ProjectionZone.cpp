#include "output/ProjectionZone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "platform/Numbers.h"

namespace lumivex {

namespace {
constexpr double kPi = 3.141592;  // six decimals, as the transform chain has it
constexpr double kCentre = 128;
constexpr int kTop = ZoneSettings::kMaxCoord;

// Whether a value lies off the grid once rounded half to even (a NaN does too). One unit beyond
// an edge still counts as on it: the grid is not symmetric about its centre 128 (0..255 is -128
// to +127), so a turn by 90 or 180 degrees carries an edge of the picture to 256, which is held
// on the edge, lit, as a line one unit in; anything further is dark.
bool offGrid(double v) { return !(v >= -1.5 && v < kTop + 1.5); }

// A value held on the grid (a NaN goes to 0), rounded half to even.
int toGrid(double v) {
    if (!(v >= 0)) return 0;
    if (v >= kTop) return kTop;
    return static_cast<int>(roundHalfEven(v));
}

// A value held on the square's edge for the keystone (a NaN goes to 0).
double onSquare(double v) { return v >= 0 ? std::min(v, static_cast<double>(kTop)) : 0.0; }

// The largest whole number strictly below num / den, for den > 0.
long long floorBelow(long long num, long long den) {
    const long long n = num - 1;
    return n >= 0 ? n / den : -((-n + den - 1) / den);
}

// What set() works from: every field within its range, masks of at least three points.
ZoneSettings clamped(const ZoneSettings& in) {
    ZoneSettings s = in;
    s.sizeX = std::clamp(s.sizeX, ZoneSettings::kMinSize, ZoneSettings::kMaxSize);
    s.sizeY = std::clamp(s.sizeY, ZoneSettings::kMinSize, ZoneSettings::kMaxSize);
    s.offsetX = std::clamp(s.offsetX, ZoneSettings::kMinOffset, ZoneSettings::kMaxOffset);
    s.offsetY = std::clamp(s.offsetY, ZoneSettings::kMinOffset, ZoneSettings::kMaxOffset);
    if (!std::isfinite(s.rotation)) s.rotation = 0;
    s.rotation = std::clamp(s.rotation, ZoneSettings::kMinRotation, ZoneSettings::kMaxRotation);
    auto coord = [](int& v) {
        v = std::clamp(v, ZoneSettings::kMinCoord, ZoneSettings::kMaxCoord);
    };
    for (auto& [x, y] : s.corners) coord(x), coord(y);
    std::erase_if(s.masks, [](const ZoneSettings::Polygon& p) { return p.size() < 3; });
    for (auto& polygon : s.masks)
        for (auto& [x, y] : polygon) coord(x), coord(y);
    return s;
}

// Whether the corners, in their order, make a strictly convex quadrilateral (either way round).
bool convex(const std::array<ZoneSettings::Point, 4>& p) {
    int positive = 0, negative = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % 4];
        const auto& c = p[(i + 2) % 4];
        const long long cross = static_cast<long long>(b.first - a.first) * (c.second - b.second) -
                                static_cast<long long>(b.second - a.second) * (c.first - b.first);
        if (cross > 0) ++positive;
        if (cross < 0) ++negative;
    }
    return positive == 4 || negative == 4;
}
}  // namespace

void ProjectionZone::set(const ZoneSettings& in) {
    settings_ = clamped(in);
    const ZoneSettings& s = settings_;
    keystoneIdentity_ = s.corners == ZoneSettings::kSquare;
    geometryIdentity_ = keystoneIdentity_ && s.sizeX == 100 && s.sizeY == 100 && s.offsetX == 0 &&
                        s.offsetY == 0 && s.rotation == 0 && !s.flipHorizontal && !s.flipVertical;
    flipX_ = s.flipHorizontal;
    flipY_ = s.flipVertical;
    const double radians = s.rotation * kPi / 180;
    cos_ = s.rotation == 0 ? 1 : std::cos(radians);
    sin_ = s.rotation == 0 ? 0 : std::sin(radians);
    offsetX_ = s.offsetX;
    offsetY_ = s.offsetY;

    // The keystone (Heckbert's square-to-quadrilateral map), with s, t = X / 255, Y / 255.
    for (std::size_t i = 0; i < 4; ++i)
        quad_[i] = {static_cast<double>(s.corners[i].first),
                    static_cast<double>(s.corners[i].second)};
    const auto [x0, y0] = quad_[0];
    const auto [x1, y1] = quad_[1];
    const auto [x2, y2] = quad_[2];
    const auto [x3, y3] = quad_[3];
    projective_ = convex(s.corners);
    if (projective_) {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
        const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
        const double den = dx1 * dy2 - dx2 * dy1;
        g_ = (dx3 * dy2 - dx2 * dy3) / den;
        h_ = (dx1 * dy3 - dx3 * dy1) / den;
        a_ = x1 - x0 + g_ * x1;
        b_ = x3 - x0 + h_ * x3;
        c_ = x0;
        d_ = y1 - y0 + g_ * y1;
        e_ = y3 - y0 + h_ * y3;
        f_ = y0;
        // The denominator is affine in s and t: positive at the square's corners means positive
        // over the whole square. A convex quadrilateral always has it so; this is a guard.
        for (double w : {1.0, 1 + g_, 1 + h_, 1 + g_ + h_})
            if (!(w > 0) || !std::isfinite(w)) projective_ = false;
    }

    drawMasks();
}

void ProjectionZone::drawMasks() {
    std::fill(maskCells_.begin(), maskCells_.end(), false);
    anyMask_ = !settings_.masks.empty();
    maskBox_ = {kTop + 1, kTop + 1, -1, -1};
    for (const auto& polygon : settings_.masks)
        for (const auto& [x, y] : polygon) {
            maskBox_.minX = std::min(maskBox_.minX, x), maskBox_.maxX = std::max(maskBox_.maxX, x);
            maskBox_.minY = std::min(maskBox_.minY, y), maskBox_.maxY = std::max(maskBox_.maxY, y);
        }
    limitProblem_.clear();
    std::size_t points = 0;
    for (const auto& polygon : settings_.masks) points += polygon.size();
    if (settings_.masks.size() > ZoneSettings::kMaxMasks)
        limitProblem_ = std::to_string(settings_.masks.size()) + " masks, more than the " +
                        std::to_string(ZoneSettings::kMaxMasks) + " a zone may have";
    else if (points > ZoneSettings::kMaxMaskPoints)
        limitProblem_ = std::to_string(points) + " mask points, more than the " +
                        std::to_string(ZoneSettings::kMaxMaskPoints) + " a zone may have";
    if (!limitProblem_.empty()) return;  // blocked: every point is dark anyway

    // Each polygon on its own: the winding number of every cell of its bounds, from the edges
    // that a ray from the cell towards +X crosses (an edge counts for the rows from its lower
    // end up to, not including, its upper end), summed along each row from a difference table.
    std::vector<int> rowSums;
    for (const auto& polygon : settings_.masks) {
        int minX = kTop, minY = kTop, maxX = 0, maxY = 0;
        for (const auto& [x, y] : polygon) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        const int width = maxX - minX + 2;  // one more: the difference table's end
        rowSums.assign(static_cast<std::size_t>(width) * (maxY - minY + 1), 0);
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const auto [x0, y0] = polygon[i];
            const auto [x1, y1] = polygon[(i + 1) % polygon.size()];
            // The points of the grid on the edge are inside.
            const int ex = x1 - x0, ey = y1 - y0;
            const int steps = std::gcd(std::abs(ex), std::abs(ey));
            if (steps == 0) maskCells_[cell(x0, y0)] = true;
            for (int k = 0; k <= steps && steps > 0; ++k)
                maskCells_[cell(x0 + k * ex / steps, y0 + k * ey / steps)] = true;
            if (ey == 0) continue;
            const int direction = ey > 0 ? 1 : -1;
            const long long den = std::abs(ey);
            for (int y = std::min(y0, y1); y < std::max(y0, y1); ++y) {
                // The edge crosses row y at x0 + (y - y0) ex / ey: the cells strictly left of it.
                const long long num =
                    (static_cast<long long>(x0) * ey + static_cast<long long>(y - y0) * ex) *
                    direction;
                const long long last = std::min<long long>(floorBelow(num, den), maxX);
                if (last < minX) continue;
                int* row = &rowSums[static_cast<std::size_t>(y - minY) * width];
                row[0] += direction;
                row[last - minX + 1] -= direction;
            }
        }
        for (int y = minY; y <= maxY; ++y) {
            const int* row = &rowSums[static_cast<std::size_t>(y - minY) * width];
            int winding = 0;
            for (int x = minX; x <= maxX; ++x) {
                winding += row[x - minX];
                if (winding != 0) maskCells_[cell(x, y)] = true;
            }
        }
    }
}

ProjectionZone::Mapped ProjectionZone::map(int x, int y) const {
    x = std::clamp(x, 0, kTop);
    y = std::clamp(y, 0, kTop);
    const bool dark = !blocked().empty();
    if (geometryIdentity_) return {x, y, dark || (anyMask_ && insideMask(x, y))};

    if (flipX_) x = kTop - x;
    if (flipY_) y = kTop - y;
    // (d * size) / 100 is exact whenever the true value is (a half stays a half).
    const double u = ((x - kCentre) * settings_.sizeX) / 100;
    const double v = ((y - kCentre) * settings_.sizeY) / 100;
    double X = kCentre + (cos_ * u - sin_ * v) + offsetX_;
    double Y = kCentre + (sin_ * u + cos_ * v) + offsetY_;
    bool off = false;
    if (!keystoneIdentity_) {
        // Off the square before the keystone: dark, and held on its edge.
        off = offGrid(X) || offGrid(Y);
        const double s = onSquare(X) / kTop, t = onSquare(Y) / kTop;
        if (projective_) {
            const double w = g_ * s + h_ * t + 1;
            X = (a_ * s + b_ * t + c_) / w;
            Y = (d_ * s + e_ * t + f_) / w;
        } else {
            const double k0 = (1 - s) * (1 - t), k1 = s * (1 - t), k2 = s * t, k3 = (1 - s) * t;
            X = k0 * quad_[0].first + k1 * quad_[1].first + k2 * quad_[2].first +
                k3 * quad_[3].first;
            Y = k0 * quad_[0].second + k1 * quad_[1].second + k2 * quad_[2].second +
                k3 * quad_[3].second;
        }
    }
    off = off || offGrid(X) || offGrid(Y);
    const int ox = toGrid(X), oy = toGrid(Y);
    return {ox, oy, dark || off || (anyMask_ && insideMask(ox, oy))};
}

}  // namespace lumivex
