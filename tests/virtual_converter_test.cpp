// The virtual converter latches what the hardware latches, in both wirings.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "output/VirtualConverter.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// Replays into a fresh converter just the port writes that op causes, and returns the points it
// reports in order. Writes made before op are dropped, and no latched value carries over from one
// call to the next.
std::vector<BeamPoint> through(SimRig& rig, const std::function<void(PortDriver&)>& op) {
    VirtualConverter vc;
    // The base comes from the rig, so the addresses the driver writes to are the ones the
    // converter decodes.
    vc.setBase(rig.state().portBase);
    std::vector<BeamPoint> out;
    vc.onPoint = [&](const BeamPoint& p) { out.push_back(p); };
    rig.port.writes.clear();
    op(rig.app->port);
    for (auto w : rig.port.writes) vc.PortOut(w.port, w.value);
    return out;
}
}  // namespace

TEST(VirtualConverter, DecodesEveryPointSequenceOfBothWirings) {
    SimRig rig;
    auto normal = through(rig, [](PortDriver& p) {
        p.normalPointWrite(10, 20, 2);
        p.normalPointWrite(30, 40, 1);
        p.lissajousPointWrite(125, 225, 0);
        p.centreAndPark();
    });
    // Four driver calls must give exactly four points, with no extra one from a half-finished
    // sequence. The third argument 1 is read back as colour 1, while 2 and 0 are both read back as
    // 0.
    ASSERT_EQ(normal.size(), 4u);
    EXPECT_EQ(normal[0], (BeamPoint{10, 20, false, 0, 0, 0}));
    EXPECT_EQ(normal[1], (BeamPoint{30, 40, false, 1, 0, 0}));
    EXPECT_EQ(normal[2], (BeamPoint{125, 225, false, 0, 0, 0}));
    EXPECT_EQ(normal[3], (BeamPoint{128, 128, false, 1, 0, 0}));

    rig.form().cb38.setChecked(true);
    rig.form().bs8.click();
    auto board = through(rig, [](PortDriver& p) {
        p.switchPcbPointWrite(10, 20, 12, 128);
        p.switchPcbStopWrite();
    });
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0], (BeamPoint{10, 20, true, 1, 12, 128}));
    EXPECT_EQ(board[1].x, 128);
    EXPECT_EQ(board[1].y, 128);
    EXPECT_EQ(board[1].colour, 1);
    EXPECT_EQ(board[1].switchValue, 128);
}

TEST(VirtualConverter, EnableOutputOffLatchesNothingAndStrayAddressesAreCounted) {
    SimRig rig;
    rig.form().cb14.setChecked(false);
    EXPECT_TRUE(through(rig, [](PortDriver& p) { p.normalPointWrite(10, 20, 2); }).empty());
    VirtualConverter vc;
    vc.setBase(888);
    vc.PortOut(956, 1);
    // One above the base 888 is already stray, just like the distant 956.
    vc.PortOut(889, 1);
    EXPECT_EQ(vc.strayWrites, 2);
}
