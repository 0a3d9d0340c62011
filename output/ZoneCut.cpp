#include "output/ZoneCut.h"

#include <algorithm>
#include <cstdlib>

namespace lumivex {

namespace {
// The longest walk: a diagonal of the grid crosses 255 + 255 cell edges.
constexpr std::size_t kMaxCells = 2 * 255 + 1;
// At most one run of masked cells in two cells, four points for each.
constexpr std::size_t kMaxPoints = 4 * (kMaxCells / 2 + 1);

// Visits, in order, the cells of the grid that the straight line from (x0, y0) to (x1, y1)
// passes through, both ends' cells included; consecutive cells share an edge. Where the line
// passes exactly through a corner of four cells, the cell beside it in X is visited as well
// (the line touches it there). Exact: the line crosses the k-th cell edge in X at the
// parameter (2k + 1) / (2 |dx|), the m-th in Y at (2m + 1) / (2 |dy|). Stops early, and returns
// false, when visit() returns false.
template <class Visit>
bool walk(int x0, int y0, int x1, int y1, Visit&& visit) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    int x = x0, y = y0;
    if (!visit(x, y)) return false;
    int kx = 0, ky = 0;
    while (kx < dx || ky < dy) {
        const long long tx = static_cast<long long>(2 * kx + 1) * dy;
        const long long ty = static_cast<long long>(2 * ky + 1) * dx;
        if (ky >= dy || (kx < dx && tx < ty)) {
            x += sx, ++kx;
        } else if (kx >= dx || ty < tx) {
            y += sy, ++ky;
        } else {
            x += sx, ++kx;
            if (!visit(x, y)) return false;
            y += sy, ++ky;
        }
        if (!visit(x, y)) return false;
    }
    return true;
}
}  // namespace

ZoneCut::ZoneCut() {
    out_.reserve(kMaxPoints);
    cells_.reserve(kMaxCells);
    masked_.reserve(kMaxCells);
}

const std::vector<ZoneCut::Point>& ZoneCut::before(const ProjectionZone* zone, const Point& q) {
    out_.clear();
    if (hasLast_ && zone) cut(*zone, last_, q);
    if (!frameOpen_) {
        first_ = out_.empty() ? q : out_.front();
        frameOpen_ = true;
    }
    last_ = q;
    hasLast_ = true;
    return out_;
}

const std::vector<ZoneCut::Point>& ZoneCut::closeFrame(const ProjectionZone* zone) {
    out_.clear();
    if (frameOpen_ && hasLast_ && zone) {
        cut(*zone, last_, first_);
        if (!out_.empty()) last_ = out_.back();
    }
    frameOpen_ = false;
    return out_;
}

bool ZoneCut::clean(const ProjectionZone& zone, std::pair<int, int> a,
                    std::pair<int, int> b) const {
    return walk(a.first, a.second, b.first, b.second,
                [&zone](int x, int y) { return !zone.insideMask(x, y); });
}

void ZoneCut::cut(const ProjectionZone& zone, const Point& p, const Point& q) {
    out_.clear();
    if (!(p.lit || q.lit) || !zone.cutsLines()) return;
    const ProjectionZone::Box& box = zone.maskBox();
    if (std::max(p.x, q.x) < box.minX || std::min(p.x, q.x) > box.maxX ||
        std::max(p.y, q.y) < box.minY || std::min(p.y, q.y) > box.maxY)
        return;
    cells_.clear();
    masked_.clear();
    int lastMasked = -1;
    walk(p.x, p.y, q.x, q.y, [&](int x, int y) {
        const bool m = zone.insideMask(x, y);
        if (m) lastMasked = static_cast<int>(cells_.size());
        cells_.emplace_back(x, y);
        masked_.push_back(m);
        return true;
    });
    if (lastMasked < 0) return;

    const int n = static_cast<int>(cells_.size());
    const Point dark{0, 0, false, q.colour, q.figure};
    auto add = [this](std::pair<int, int> at, const Point& as) {
        Point pt = as;
        pt.x = at.first;
        pt.y = at.second;
        out_.push_back(pt);
    };
    int start = 0;  // where the lit piece before the next entry begins: p, or the last exit
    for (int i = 0; i < n;) {
        if (!masked_[i]) {
            ++i;
            continue;
        }
        const int runBegin = i;
        while (i < n && masked_[i]) ++i;
        const int runEnd = i - 1;
        if (runBegin > 0) {
            // The entry: the piece from start to it must cross only unmasked cells.
            int entry = runBegin - 1;
            while (entry > start && !clean(zone, cells_[start], cells_[entry])) --entry;
            if (q.lit) add(cells_[entry], q);
            add(cells_[entry], dark);
        }
        if (runEnd < n - 1) {
            int exit = runEnd + 1;
            // The last exit: the piece from it to q must cross only unmasked cells; the exits
            // before it are checked with the entry that follows them.
            if (runEnd == lastMasked)
                while (exit < n - 1 && !clean(zone, cells_[exit], cells_[n - 1])) ++exit;
            add(cells_[exit], dark);
            if (p.lit) add(cells_[exit], p);
            start = exit;
        }
    }
}

}  // namespace lumivex
