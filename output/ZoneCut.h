#pragma once
// The cut of the beam's moves at the edges of a zone's masks. The zone darkens the points inside
// a mask, but the beam also draws the moves between points: a converter draws a move in the
// colour of the point it leaves, or of the point it goes to, so a lit point beside a masked one
// would draw a lit line into the mask either way. Every move from the point last written to the
// next one is therefore walked through the grid's cells (cells of side 1 about the grid points,
// the cells the mask table holds); where it passes masked cells the beam is cut:
//   - at the entry, the last unmasked cell before the masked run: the point written in the
//     colour of the point the move goes to, then dark;
//   - at the exit, the first unmasked cell after the run: the point written dark, then in the
//     colour of the point the move leaves.
// Under either colour convention the lit pieces are then the straight lines from the move's lit
// end or an exit to the next entry or the move's end, and each of them is checked to cross only
// unmasked cells (else the entry is taken back, or the exit moved on, cell by cell; the move's
// own end always does). Every lit line thus stays within half a cell's diagonal (0.71 units)
// of unmasked grid points, which lie outside every mask: it enters no mask by a unit. The
// pieces inside are dark under both conventions.
//
// A converter that plays whole frames replays them: the move from a frame's last point back to
// its first is a move too, and closeFrame() gives its cut, to be appended to the frame.
//
// Without masks nothing is added. Standard C++; no allocation per point (the buffers are made
// once, for the longest move of the grid).
#include <utility>
#include <vector>

#include "output/ProjectionZone.h"

namespace lumivex {

class ZoneCut {
public:
    // A point on the output grid (after the zone's map) as it would be written without the
    // masks: lit or not (a blank point, or one forced dark, is not), and its colour code, or,
    // for a point of the Lissajous figure, its blank bit.
    struct Point {
        int x = 0, y = 0;
        bool lit = false;
        int colour = 0;
        bool figure = false;
    };

    ZoneCut();
    // The points to write before q, the next point, for the move from the point written last
    // (none after reset()); q is the point written last from then on. Empty without a zone that
    // has masks (zone may be null).
    const std::vector<Point>& before(const ProjectionZone* zone, const Point& q);
    // At the end of a frame that the converter replays: the points to append to it so that the
    // move back to its first point is cut as well. The next point begins a new frame.
    const std::vector<Point>& closeFrame(const ProjectionZone* zone);
    // The beam's place is forgotten (it was parked): the next point is no move.
    void reset() { hasLast_ = frameOpen_ = false; }

    // The cut of the move p -> q alone, into out (cleared first): what before() adds.
    void cut(const ProjectionZone& zone, const Point& p, const Point& q);
    const std::vector<Point>& points() const { return out_; }

private:
    bool clean(const ProjectionZone& zone, std::pair<int, int> a, std::pair<int, int> b) const;

    std::vector<Point> out_;
    std::vector<std::pair<int, int>> cells_;
    std::vector<bool> masked_;
    bool hasLast_ = false;
    Point last_;
    bool frameOpen_ = false;
    Point first_;
};

}  // namespace lumivex
