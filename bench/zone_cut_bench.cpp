// The cost of the cut of the beam's moves at the masks' edges, per show point: a star of 200 lit
// points (short moves along its edges), and 200 lit points that jump across the grid (the
// longest walks), each mapped through a zone with
// 0, 1, 4 and 16 masks (rectangles, a pentagram, slivers) and cut, as an output does it for
// every point (the zone's map included, the converter's write not). Prints the nanoseconds per
// point and how many points the cut adds per show point.
//   zone_cut_bench [SECONDS]   (2 s for each count by default)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "output/ProjectionZone.h"
#include "output/ZoneCut.h"

using namespace lumivex;

namespace {

std::vector<ZoneCut::Point> star() {
    std::vector<ZoneCut::Point> out;
    constexpr int kCorners = 5, kSteps = 40;
    for (int c = 0; c < kCorners; ++c) {
        const double a0 = 2 * 3.141592 * ((c * 2) % kCorners) / kCorners;
        const double a1 = 2 * 3.141592 * (((c + 1) * 2) % kCorners) / kCorners;
        for (int s = 0; s < kSteps; ++s) {
            const double t = static_cast<double>(s) / kSteps;
            const double x = 128 + 120 * ((1 - t) * std::cos(a0) + t * std::cos(a1));
            const double y = 128 + 120 * ((1 - t) * std::sin(a0) + t * std::sin(a1));
            out.push_back({static_cast<int>(x), static_cast<int>(y), true, 2 + c, false});
        }
    }
    return out;
}

std::vector<ZoneSettings::Polygon> masks(int count) {
    std::vector<ZoneSettings::Polygon> out;
    for (int i = 0; i < count; ++i) {
        const int x = 20 + (i * 53) % 200, y = 20 + (i * 97) % 200;
        switch (i % 3) {
            case 0:
                out.push_back({{x, y}, {x + 30, y}, {x + 30, y + 20}, {x, y + 20}});
                break;
            case 1:
                out.push_back({{x + 20, y},
                               {x + 32, y + 36},
                               {x, y + 14},
                               {x + 40, y + 14},
                               {x + 8, y + 36}});
                break;
            default:
                out.push_back({{x, y}, {x + 35, y + 2}, {x + 35, y + 3}});
        }
    }
    // The mask of the demo: the bottom third of the grid.
    if (count > 0) out[0] = {{0, 160}, {255, 160}, {255, 255}, {0, 255}};
    return out;
}

// Jumps between spread points, from a fixed sequence.
std::vector<ZoneCut::Point> jumps() {
    std::vector<ZoneCut::Point> out;
    unsigned v = 12345;
    for (int i = 0; i < 200; ++i) {
        v = v * 1103515245u + 12345u;
        const int x = static_cast<int>((v >> 8) % 256);
        v = v * 1103515245u + 12345u;
        out.push_back({x, static_cast<int>((v >> 8) % 256), true, 2, false});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    for (const auto& [name, picture] : {std::pair{"star ", star()}, std::pair{"jumps", jumps()}})
        for (int count : {0, 1, 4, 16}) {
            ZoneSettings s;
            s.masks = masks(count);
            ProjectionZone zone;
            zone.set(s);
            ZoneCut cut;
            long long points = 0, added = 0;
            const auto start = std::chrono::steady_clock::now();
            const auto end = start + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end) {
                for (int pass = 0; pass < 100; ++pass) {
                    for (const ZoneCut::Point& p : picture) {
                        const ProjectionZone::Mapped m = zone.map(p.x, p.y);
                        added += static_cast<long long>(
                            cut.before(&zone, {m.x, m.y, p.lit, p.colour, false}).size());
                    }
                    added += static_cast<long long>(cut.closeFrame(&zone).size());
                    points += static_cast<long long>(picture.size());
                }
            }
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                    .count();
            std::printf("%s, masks %2d: %.1f ns per point, %.3f cut points added per point\n", name,
                        count, ns / static_cast<double>(points),
                        static_cast<double>(added) / static_cast<double>(points));
        }
    return 0;
}
