#pragma once
// The projection zone drawn over the laser display while the operator edits it: the keystone's
// four corners joined as the outline the picture lands in, and every mask as a shaded polygon,
// each corner and mask point with a handle the mouse can take. Coordinates are the output's
// 0..255 grid, the one the display shows, so a handle sits where the beam meets it.
#include <QPointF>
#include <QRectF>
#include <optional>

#include "output/ProjectionZone.h"

class QPainter;

namespace lumivex {

class ZoneOverlay {
public:
    // A handle: a keystone corner (mask < 0, index 0..3 in ZoneSettings' order) or point index
    // of mask number mask.
    struct Handle {
        int mask;
        int index;
        bool operator==(const Handle&) const = default;
    };

    explicit ZoneOverlay(const ZoneSettings& zone) : zone_(zone) {}
    const ZoneSettings& zone() const { return zone_; }
    void setZone(const ZoneSettings& zone) { zone_ = zone; }

    // The handle nearest to a grid point within radius grid units, if any; a corner wins over a
    // mask point on the same spot.
    std::optional<Handle> handleAt(QPointF grid, double radius) const;
    // Moves a handle to a grid point (rounded, held within 0..255); false when nothing changed.
    bool move(const Handle& h, QPointF grid);
    // Draws the overlay: grid point (x, y) lies at origin + (x, y) * scale on the painter.
    void paint(QPainter& painter, QPointF origin, double scale) const;

private:
    ZoneSettings::Point* point(const Handle& h);

    ZoneSettings zone_;
};

}  // namespace lumivex
