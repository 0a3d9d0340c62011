#include "frontend/ZoneOverlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace lumivex {

namespace {
constexpr double kHandlePixels = 5.0;  // half the side of a handle
const QColor kKeystone(255, 210, 0);
const QColor kMaskEdge(120, 170, 255);
const QColor kMaskFill(60, 100, 255, 70);
}  // namespace

std::optional<ZoneOverlay::Handle> ZoneOverlay::handleAt(QPointF grid, double radius) const {
    std::optional<Handle> best;
    double bestDistance = radius;
    auto consider = [&](const ZoneSettings::Point& p, Handle h) {
        const double d = std::hypot(p.first - grid.x(), p.second - grid.y());
        // Strictly nearer: of two handles on one spot the one considered first wins.
        if (d < bestDistance || (!best && d <= radius)) {
            best = h;
            bestDistance = d;
        }
    };
    for (int c = 0; c < 4; ++c) consider(zone_.corners[static_cast<size_t>(c)], {-1, c});
    for (size_t m = 0; m < zone_.masks.size(); ++m)
        for (size_t i = 0; i < zone_.masks[m].size(); ++i)
            consider(zone_.masks[m][i], {static_cast<int>(m), static_cast<int>(i)});
    return best;
}

ZoneSettings::Point* ZoneOverlay::point(const Handle& h) {
    if (h.mask < 0) {
        if (h.index < 0 || h.index >= 4) return nullptr;
        return &zone_.corners[static_cast<size_t>(h.index)];
    }
    if (static_cast<size_t>(h.mask) >= zone_.masks.size()) return nullptr;
    auto& polygon = zone_.masks[static_cast<size_t>(h.mask)];
    if (h.index < 0 || static_cast<size_t>(h.index) >= polygon.size()) return nullptr;
    return &polygon[static_cast<size_t>(h.index)];
}

bool ZoneOverlay::move(const Handle& h, QPointF grid) {
    ZoneSettings::Point* p = point(h);
    if (!p) return false;
    const auto held = [](double v) {
        return std::clamp(static_cast<int>(std::lround(v)), ZoneSettings::kMinCoord,
                          ZoneSettings::kMaxCoord);
    };
    const ZoneSettings::Point to{held(grid.x()), held(grid.y())};
    if (*p == to) return false;
    *p = to;
    return true;
}

void ZoneOverlay::paint(QPainter& painter, QPointF origin, double scale) const {
    const auto at = [&](const ZoneSettings::Point& p) {
        return origin + QPointF(p.first * scale, p.second * scale);
    };
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    auto handle = [&](QPointF c, const QColor& colour) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(colour);
        painter.drawRect(QRectF(c.x() - kHandlePixels, c.y() - kHandlePixels, 2 * kHandlePixels,
                                2 * kHandlePixels));
    };

    // The masks, shaded where the beam stays dark (each polygon by the non-zero rule, as the
    // zone blanks them).
    for (const auto& polygon : zone_.masks) {
        QPolygonF shape;
        for (const auto& p : polygon) shape << at(p);
        painter.setPen(QPen(kMaskEdge, 1.5));
        painter.setBrush(kMaskFill);
        painter.drawPolygon(shape, Qt::WindingFill);
    }
    // The keystone: the outline the output square lands in.
    QPolygonF quad;
    for (const auto& p : zone_.corners) quad << at(p);
    painter.setPen(QPen(kKeystone, 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(quad);

    for (const auto& polygon : zone_.masks)
        for (const auto& p : polygon) handle(at(p), kMaskEdge);
    for (const auto& p : zone_.corners) handle(at(p), kKeystone);
    painter.restore();
}

}  // namespace lumivex
