#include "output/BeamPath.h"

namespace lumivex {

bool BeamPath::throughZone(int& x, int& y) const {
    const ProjectionZone* zone = mapping();
    if (!zone) return true;
    const ProjectionZone::Mapped m = zone->map(x, y);
    x = m.x;
    y = m.y;
    return !m.masked;
}

const ProjectionZone* BeamPath::cutFor(const Converter& c, bool& resumed) {
    if (&c != cutConverter_) {
        cut_.reset();
        cutConverter_ = &c;
    }
    const ProjectionZone* zone = mapping();
    if (!zone || !zone->cutsLines()) return nullptr;
    resumed = resumedNow();
    if (resumed) cut_.reset();
    return zone;
}

void BeamPath::writeCut(Converter& c, const ZoneCut::Point& p, std::int64_t durationUs) {
    // Forced dark since the move began: dark as well.
    const bool lights = p.lit && !darkNow();
    const bool lit = guard_.admit(p.x, p.y, lights, durationUs) && lights;
    delivered(c, lit);
    if (p.figure) {
        if (lit)
            c.figurePoint(p.x, p.y, p.colour);
        else
            c.darkFigurePoint(p.x, p.y, p.colour);
    } else {
        c.point(p.x, p.y, lit ? p.colour : c.darkColour());
    }
}

void BeamPath::point(Converter& c, int x, int y, int colour, std::int64_t durationUs) {
    const bool lights = c.lights(colour);
    bool resumed = false;
    const ProjectionZone* cuts = cutFor(c, resumed);
    const bool unmasked = throughZone(x, y);
    // The lit moves into the masks are cut before the point (the pieces take the beam's time).
    for (const ZoneCut::Point& p :
         cut_.before(cuts, {x, y, lights && !resumed && !darkNow(), colour, false}))
        writeCut(c, p, durationUs);
    const bool admitted = guard_.admit(x, y, lights && unmasked, durationUs);
    const bool lit = lights && unmasked && admitted &&
                     !(cuts ? resumed || darkNow() : resumedNow() || darkNow());
    // The watchdog hears of the point before the converter paces it: a Stop or a blackout while
    // the point waits for its time parks the beam, and the park is what it then watches.
    delivered(c, lit);
    c.point(x, y, lit || !lights ? colour : c.darkColour());
}

void BeamPath::figurePoint(Converter& c, int x, int y, int blankBit, std::int64_t durationUs) {
    bool resumed = false;
    const ProjectionZone* cuts = cutFor(c, resumed);
    const bool unmasked = throughZone(x, y);
    for (const ZoneCut::Point& p :
         cut_.before(cuts, {x, y, !resumed && !darkNow(), blankBit, true}))
        writeCut(c, p, 0);
    const bool admitted = guard_.admit(x, y, unmasked, durationUs);
    const bool lit =
        unmasked && admitted && !(cuts ? resumed || darkNow() : resumedNow() || darkNow());
    delivered(c, lit);
    if (lit)
        c.figurePoint(x, y, blankBit);
    else
        c.darkFigurePoint(x, y, blankBit);
}

void BeamPath::closeFrame(Converter& c, std::int64_t pointUs) {
    if (&c != cutConverter_) return;
    for (const ZoneCut::Point& p :
         cut_.closeFrame(mapping() && zone_->cutsLines() ? zone_ : nullptr))
        writeCut(c, p, pointUs);
}

}  // namespace lumivex
