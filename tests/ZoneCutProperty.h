#pragma once
// The property of the cut of the beam's moves (output/ZoneCut.h), checked on the geometry of the
// masks themselves, not on the zone's cell table: pictures are played through a zone as the
// converters play them (each point mapped, the cut's points before it, the cut of the move back
// to the frame's first point appended, every frame replayed), and every move of the result that
// is lit under either colour convention (the colour of the point it leaves, or of the point it
// goes to) is sampled every quarter unit. A sample inside a polygon (non-zero winding) must have
// a grid point within one unit that lies outside every polygon and on none of their edges: it
// lies no deeper than one unit into the masks. Finer, as the cut promises: every sample lies
// within half a cell's diagonal of a grid point the zone's table leaves unmasked. Shared by the
// unit test and the fuzzer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "output/ProjectionZone.h"
#include "output/ZoneCut.h"

namespace lumivex::test {

struct CutScenario {
    ZoneSettings zone;
    // Pictures as the show gives them (before the zone): each point lit or blank, with its colour.
    std::vector<std::vector<ZoneCut::Point>> pictures;
    int repeats = 2;  // each picture's frame is played this many times in a row
};

struct Emitted {
    int x, y;
    bool lit;
};

// The frames a frame converter would get, the cut on or off.
inline std::vector<std::vector<Emitted>> playScenario(const ProjectionZone& zone,
                                                      const CutScenario& s, bool cutOn = true) {
    ZoneCut cut;
    const ProjectionZone* cuts = cutOn && zone.cutsLines() ? &zone : nullptr;
    std::vector<std::vector<Emitted>> frames;
    for (const auto& picture : s.pictures)
        for (int r = 0; r < s.repeats; ++r) {
            std::vector<Emitted>& frame = frames.emplace_back();
            for (const ZoneCut::Point& p : picture) {
                const ProjectionZone::Mapped m = zone.map(p.x, p.y);
                for (const ZoneCut::Point& c : cut.before(cuts, {m.x, m.y, p.lit, p.colour}))
                    frame.push_back({c.x, c.y, c.lit});
                frame.push_back({m.x, m.y, p.lit && !m.masked});
            }
            for (const ZoneCut::Point& c : cut.closeFrame(cuts)) frame.push_back({c.x, c.y, c.lit});
        }
    return frames;
}

class MaskGeometry {
public:
    explicit MaskGeometry(const std::vector<ZoneSettings::Polygon>& masks)
        : masks_(masks), grid_(256 * 256, 0) {}

    // Whether a point lies inside any polygon by the non-zero winding rule (edges: either).
    bool inside(double x, double y) const {
        for (const auto& p : masks_)
            if (winding(p, x, y) != 0) return true;
        return false;
    }
    // Whether a grid point lies outside every polygon and on none of their edges (exact).
    bool outsideGridPoint(int x, int y) const {
        if (x < 0 || y < 0 || x > 255 || y > 255) return true;  // the masks lie on the grid
        char& known = grid_[static_cast<std::size_t>(y) * 256 + x];
        if (known == 0) known = exactOutside(x, y) ? 1 : 2;
        return known == 1;
    }
    // Whether a point lies no deeper than one unit into the masks, as the cut promises.
    bool shallow(double x, double y) const {
        for (int gx = static_cast<int>(std::floor(x - 1)); gx <= static_cast<int>(std::ceil(x + 1));
             ++gx)
            for (int gy = static_cast<int>(std::floor(y - 1));
                 gy <= static_cast<int>(std::ceil(y + 1)); ++gy)
                if ((gx - x) * (gx - x) + (gy - y) * (gy - y) <= 1.0 && outsideGridPoint(gx, gy))
                    return true;
        return !inside(x, y);
    }

private:
    static int winding(const ZoneSettings::Polygon& p, double x, double y) {
        int w = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const double x0 = p[i].first, y0 = p[i].second;
            const double x1 = p[(i + 1) % p.size()].first, y1 = p[(i + 1) % p.size()].second;
            const double cross = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
            if (y0 <= y) {
                if (y1 > y && cross > 0) ++w;
            } else if (y1 <= y && cross < 0) {
                --w;
            }
        }
        return w;
    }
    bool exactOutside(int x, int y) const {
        for (const auto& p : masks_) {
            for (std::size_t i = 0; i < p.size(); ++i) {
                const long long x0 = p[i].first, y0 = p[i].second;
                const long long x1 = p[(i + 1) % p.size()].first;
                const long long y1 = p[(i + 1) % p.size()].second;
                const long long cross = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
                if (cross == 0 && std::min(x0, x1) <= x && x <= std::max(x0, x1) &&
                    std::min(y0, y1) <= y && y <= std::max(y0, y1))
                    return false;  // on an edge
            }
            if (winding(p, x, y) != 0) return false;
        }
        return true;
    }
    const std::vector<ZoneSettings::Polygon>& masks_;
    mutable std::vector<char> grid_;  // 0 unknown, 1 outside, 2 not
};

// The first lit move with a sample off the mark, described; empty when none is. Moves: each
// frame's points in turn, the frame's last point back to its first (a replay), and a frame's
// last point to the next frame's first.
template <class Fine>
std::string firstLitMoveWhere(const std::vector<std::vector<Emitted>>& frames, Fine&& fine) {
    auto check = [&](const Emitted& a, const Emitted& b) -> std::string {
        if (!a.lit && !b.lit) return {};
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const int steps = static_cast<int>(std::ceil(len * 4)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const double x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            if (!fine(x, y))
                return "the move " + std::to_string(a.x) + "," + std::to_string(a.y) +
                       (a.lit ? " lit" : " dark") + " -> " + std::to_string(b.x) + "," +
                       std::to_string(b.y) + (b.lit ? " lit" : " dark") + " goes too far at " +
                       std::to_string(x) + "," + std::to_string(y);
        }
        return {};
    };
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const auto& frame = frames[f];
        if (frame.empty()) continue;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const Emitted& next = i + 1 < frame.size() ? frame[i + 1] : frame[0];
            if (std::string why = check(frame[i], next); !why.empty()) return why;
        }
        if (f + 1 < frames.size() && !frames[f + 1].empty())
            if (std::string why = check(frame.back(), frames[f + 1].front()); !why.empty())
                return why;
    }
    return {};
}

// The first lit move that enters a mask by more than a unit (the masks' own geometry).
inline std::string firstDeepLine(const std::vector<ZoneSettings::Polygon>& masks,
                                 const std::vector<std::vector<Emitted>>& frames) {
    const MaskGeometry geometry(masks);
    return firstLitMoveWhere(frames, [&](double x, double y) { return geometry.shallow(x, y); });
}

// The first lit move with a point farther than half a cell's diagonal from every grid point the
// zone leaves unmasked: what the cut itself promises, finer than the unit of the property.
inline std::string firstLineOffTheCells(const ProjectionZone& zone,
                                        const std::vector<std::vector<Emitted>>& frames) {
    return firstLitMoveWhere(frames, [&](double x, double y) {
        for (int gx = static_cast<int>(std::floor(x)); gx <= static_cast<int>(std::ceil(x)); ++gx)
            for (int gy = static_cast<int>(std::floor(y)); gy <= static_cast<int>(std::ceil(y));
                 ++gy)
                if ((gx - x) * (gx - x) + (gy - y) * (gy - y) <= 0.5 + 1e-9 &&
                    !zone.insideMask(gx, gy))
                    return true;
        return false;
    });
}

// The property for one scenario: empty, or what failed.
inline std::string checkScenario(const CutScenario& s, bool cutOn = true) {
    ProjectionZone zone;
    zone.set(s.zone);
    const auto frames = playScenario(zone, s, cutOn);
    if (std::string why = firstDeepLine(zone.settings().masks, frames); !why.empty())
        return "into a mask: " + why;
    if (std::string why = firstLineOffTheCells(zone, frames); !why.empty())
        return "off the unmasked cells: " + why;
    return {};
}

// One stream of points already on the output grid, as one frame played twice.
inline std::string cutStreamStaysOut(const ProjectionZone& zone,
                                     const std::vector<ZoneCut::Point>& points, bool cutOff) {
    CutScenario s;
    s.zone = zone.settings();
    s.pictures = {points};
    return checkScenario(s, !cutOff);
}

// Masks and pictures from a source of bytes (random or a fuzzer's input): self-crossing,
// retraced and nested polygons, thin slivers, and now and then a zone that moves the picture.
template <class Next>
CutScenario scenarioFrom(Next&& next) {
    CutScenario s;
    const int flags = next();
    if (flags & 1) {
        s.zone.sizeX = 50 + next() % 120;
        s.zone.sizeY = 50 + next() % 120;
        s.zone.rotation = (next() % 61) - 30;
        s.zone.offsetX = next() % 41 - 20;
        s.zone.offsetY = next() % 41 - 20;
        s.zone.flipHorizontal = flags & 2;
        s.zone.flipVertical = flags & 4;
    }
    if (flags & 8)
        for (auto& [x, y] : s.zone.corners) {
            x = std::clamp(x + next() % 61 - 30, 0, 255);
            y = std::clamp(y + next() % 61 - 30, 0, 255);
        }
    const int masks = 1 + next() % 4;
    for (int m = 0; m < masks; ++m) {
        ZoneSettings::Polygon p;
        const int kind = next() % 5;
        const int cx = next(), cy = next(), r = 3 + next() % 90;
        auto at = [](int v) { return std::clamp(v, 0, 255); };
        if (kind == 0 || kind == 1) {  // random corners, often self-crossing; or retraced
            const int n = 3 + next() % 8;
            for (int i = 0; i < n; ++i)
                p.emplace_back(at(cx + next() % (2 * r + 1) - r),
                               at(cy + next() % (2 * r + 1) - r));
            if (kind == 1) p.insert(p.end(), p.begin(), p.end());
        } else if (kind == 2) {  // a star: every second corner of a regular polygon
            const int n = 5 + 2 * (next() % 3);
            for (int i = 0; i < n; ++i) {
                const double a = 2 * 3.141592 * ((i * 2) % n) / n;
                p.emplace_back(at(cx + static_cast<int>(r * std::cos(a))),
                               at(cy + static_cast<int>(r * std::sin(a))));
            }
        } else if (kind == 3) {  // nested: a square and a smaller one inside, either way round
            p = {{at(cx - r), at(cy - r)},
                 {at(cx + r), at(cy - r)},
                 {at(cx + r), at(cy + r)},
                 {at(cx - r), at(cy + r)}};
            const int q = r / 2;
            ZoneSettings::Polygon inner{{at(cx - q), at(cy - q)},
                                        {at(cx + q), at(cy - q)},
                                        {at(cx + q), at(cy + q)},
                                        {at(cx - q), at(cy + q)}};
            if (next() & 1) std::reverse(inner.begin(), inner.end());
            s.zone.masks.push_back(inner);
        } else {  // a sliver
            p = {{at(cx), at(cy)}, {at(cx + r), at(cy + next() % 3)}, {at(cx + r), at(cy + 1)}};
        }
        s.zone.masks.push_back(p);
    }
    const int pictures = 1 + next() % 3;
    for (int k = 0; k < pictures; ++k) {
        auto& picture = s.pictures.emplace_back();
        const int n = 1 + next() % 40;
        int x = next(), y = next();
        for (int i = 0; i < n; ++i) {
            if (next() & 1) {  // a jump anywhere, or a short step
                x = next(), y = next();
            } else {
                x = std::clamp(x + next() % 31 - 15, 0, 255);
                y = std::clamp(y + next() % 31 - 15, 0, 255);
            }
            const int c = next();
            const bool lit = c % 4 != 0;
            picture.push_back({x, y, lit, lit ? 2 + c % 14 : 1});
        }
    }
    return s;
}

inline CutScenario randomScenario(std::mt19937& rng) {
    return scenarioFrom([&rng] { return static_cast<int>(rng() % 256); });
}

}  // namespace lumivex::test
