// A picture of the laser display taken while its clock is held shows the beam as it was when the
// picture was asked for, however long painting the window takes; released, the beam fades again.
#include <gtest/gtest.h>

#include <QImage>

#include "frontend/LaserDisplayWidget.h"
#include "output/VirtualConverter.h"

using namespace lumivex;

namespace {
BeamPoint litPoint(int x, int y) {
    BeamPoint p;
    p.x = x;
    p.y = y;
    p.blankLine = 0;
    return p;
}

int redAt(LaserDisplayWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y).red(); }
}  // namespace

TEST(LaserDisplay, AHeldClockKeepsTheBeamOfTheMomentForAPicture) {
    int64_t now = 1000;
    LaserDisplayWidget w(nullptr, [&now] { return now; });
    w.resize(256, 256);
    for (const bool glow : {true, false}) {
        SCOPED_TRACE(glow ? "with glow" : "without glow");
        w.setGlow(glow);
        w.beam(litPoint(40, 128), false);
        w.beam(litPoint(216, 128), false);
        const int fresh = redAt(w, 128, 128);
        ASSERT_GT(fresh, 150);
        w.holdTime(true);
        now += 10 * LaserDisplayWidget::kVisibleMs;  // the window takes long to paint
        EXPECT_EQ(redAt(w, 128, 128), fresh) << "the held picture lost the beam";
        EXPECT_LT(redAt(w, 128, 200), 10) << "light away from the beam";
        w.holdTime(false);
        EXPECT_LT(redAt(w, 128, 128), 10) << "released, the old strokes did not fade";
    }
}
