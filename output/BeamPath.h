#pragma once
// What every output does to the show's points on their way to its converter, once for all of
// them: the output's projection zone maps each point (a point inside a mask is dark), the masks
// cut the lit moves across their edges (ZoneCut.h: the cut's points pass the rest of the path
// like every point), the scan guard darkens a beam that stands still, and a point the program
// forces dark (the blackout, a Stop from another thread, another output aimed alone) is written
// dark. A point that does not light keeps its own code (the bytes of a blank point are the
// show's); one that would light but must not is written with the converter's dark code.
//
// The output that the host paces point by point (the port menu's choice) has a watchdog as well
// (Watchdog.h): it hears of every point before the converter paces it, and the first point after
// the watchdog parked the beam is written dark (the beam comes from the park: no move to cut).
#include <cstdint>
#include <functional>
#include <utility>

#include "output/Converter.h"
#include "output/ProjectionZone.h"
#include "output/ScanGuard.h"
#include "output/Watchdog.h"
#include "output/ZoneCut.h"

namespace lumivex {

class BeamPath {
public:
    // The zone from the next point on (its settings may change meanwhile); null, or one that
    // changes nothing, maps nothing.
    void setZone(const ProjectionZone* zone) { zone_ = zone; }
    void setWatchdog(Watchdog* watchdog) { watchdog_ = watchdog; }
    // Whether the output must be dark now. It is asked afresh for every piece of a cut move and
    // for the point after them: a piece may wait for its time (the parallel port paces each one,
    // letting events in), and a BLACKOUT or a Stop can come meanwhile. None: never forced dark.
    void setDarkness(std::function<bool()> dark) { dark_ = std::move(dark); }
    ScanGuard& guard() { return guard_; }
    const ScanGuard& guard() const { return guard_; }

    // One point of the show (x, y before the zone), lit for durationUs, to c.
    void point(Converter& c, int x, int y, int colour, std::int64_t durationUs);
    // One point of the Lissajous figure; its cut's pieces go out at once, ahead of the point
    // the generator waited for.
    void figurePoint(Converter& c, int x, int y, int blankBit, std::int64_t durationUs);
    // The end of a pass on a converter that replays its frame: the move from the frame's last
    // point back to its first is cut too (each piece takes pointUs).
    void closeFrame(Converter& c, std::int64_t pointUs);
    // The beam was parked: the guard and the cut forget where it was.
    void reset() {
        guard_.reset();
        cut_.reset();
    }

private:
    // The zone whose masks cut the moves to c's next point, or null; resumed: the watchdog
    // parked the beam since the last point (that point is dark, and no move).
    const ProjectionZone* cutFor(const Converter& c, bool& resumed);
    bool throughZone(int& x, int& y) const;
    // The zone when it changes anything, else null.
    const ProjectionZone* mapping() const { return zone_ && !zone_->identity() ? zone_ : nullptr; }
    // Whether the watchdog parked the beam since the last point (asked once a point).
    bool resumedNow() { return watchdog_ && watchdog_->resume(); }
    void delivered(const Converter& c, bool lit) {
        // A converter that plays frames from its own thread blanks by itself when the show
        // stalls: the watchdog watches only what the host paces.
        if (watchdog_) watchdog_->delivered(lit && !c.playsFrames());
    }
    void writeCut(Converter& c, const ZoneCut::Point& p, std::int64_t durationUs);
    bool darkNow() const { return dark_ && dark_(); }

    const ProjectionZone* zone_ = nullptr;
    Watchdog* watchdog_ = nullptr;
    std::function<bool()> dark_;
    ScanGuard guard_;
    ZoneCut cut_;
    // The converter the cut's moves were written to: a new one starts without a move.
    const Converter* cutConverter_ = nullptr;
};

}  // namespace lumivex
