#include "output/ProjectionZone.h"

#include <algorithm>
#include <cmath>

#include "platform/Numbers.h"

namespace lumivex {

namespace {
constexpr double kPi = 3.141592;  // six decimals, as the transform chain has it
constexpr double kCentre = 128;
constexpr int kTop = ZoneSettings::kMaxCoord;

// A value of the grid: held in 0..255 (a NaN goes to 0), rounded half to even.
int toGrid(double v) {
    if (!(v >= 0)) return 0;
    if (v >= kTop) return kTop;
    return static_cast<int>(roundHalfEven(v));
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
    if (s.masks.size() > ZoneSettings::kMaxMasks) s.masks.resize(ZoneSettings::kMaxMasks);
    for (auto& polygon : s.masks) {
        if (polygon.size() > ZoneSettings::kMaxMaskPoints)
            polygon.resize(ZoneSettings::kMaxMaskPoints);
        for (auto& [x, y] : polygon) coord(x), coord(y);
    }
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

    edges_.clear();
    masks_.clear();
    for (const auto& polygon : s.masks) {
        MaskRange r{edges_.size(), polygon.size(), kTop, kTop, 0, 0};
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const auto& p = polygon[i];
            const auto& q = polygon[(i + 1) % polygon.size()];
            edges_.push_back({p.first, p.second, q.first, q.second});
            r.minX = std::min(r.minX, p.first);
            r.maxX = std::max(r.maxX, p.first);
            r.minY = std::min(r.minY, p.second);
            r.maxY = std::max(r.maxY, p.second);
        }
        masks_.push_back(r);
    }
}

ProjectionZone::Mapped ProjectionZone::map(int x, int y) const {
    x = std::clamp(x, 0, kTop);
    y = std::clamp(y, 0, kTop);
    if (geometryIdentity_) return {x, y, !edges_.empty() && insideMask(x, y)};

    if (flipX_) x = kTop - x;
    if (flipY_) y = kTop - y;
    // (d * size) / 100 is exact whenever the true value is (a half stays a half).
    const double u = ((x - kCentre) * settings_.sizeX) / 100;
    const double v = ((y - kCentre) * settings_.sizeY) / 100;
    double X = kCentre + (cos_ * u - sin_ * v) + offsetX_;
    double Y = kCentre + (sin_ * u + cos_ * v) + offsetY_;
    if (!keystoneIdentity_) {
        X = std::clamp(X, 0.0, static_cast<double>(kTop));
        Y = std::clamp(Y, 0.0, static_cast<double>(kTop));
        const double s = X / kTop, t = Y / kTop;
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
    const int ox = toGrid(X), oy = toGrid(Y);
    return {ox, oy, !edges_.empty() && insideMask(ox, oy)};
}

bool ProjectionZone::insideMask(int x, int y) const {
    for (const MaskRange& m : masks_) {
        if (x < m.minX || x > m.maxX || y < m.minY || y > m.maxY) continue;
        bool inside = false;
        for (std::size_t i = m.first; i < m.first + m.count; ++i) {
            const Edge& e = edges_[i];
            const int ex = e.x1 - e.x0, ey = e.y1 - e.y0;
            const int px = x - e.x0, py = y - e.y0;
            // On the edge (or its end points): inside.
            if (ex * py - ey * px == 0 && x >= std::min(e.x0, e.x1) && x <= std::max(e.x0, e.x1) &&
                y >= std::min(e.y0, e.y1) && y <= std::max(e.y0, e.y1))
                return true;
            // Even-odd: the ray from the point towards +X crosses this edge.
            if ((e.y0 > y) != (e.y1 > y)) {
                const int lhs = px * ey, rhs = py * ex;
                if (ey > 0 ? lhs < rhs : lhs > rhs) inside = !inside;
            }
        }
        if (inside) return true;
    }
    return false;
}

}  // namespace lumivex
