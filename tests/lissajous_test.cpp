// The Lissajous generator on the virtual clock.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "output/VirtualConverter.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
std::vector<BeamPoint> decode(const std::vector<RecordingPort::Write>& writes) {
    VirtualConverter vc;
    std::vector<BeamPoint> out;
    vc.onPoint = [&](const BeamPoint& p) { out.push_back(p); };
    for (auto w : writes) vc.PortOut(w.port, w.value);
    return out;
}
}  // namespace

TEST(Lissajous, FirstPointAndThePhaseWrapAfter23Points) {
    SimRig rig;
    rig.after(70, [&] { rig.form().cb12.click(); });  // after Stop's 60 ms of centring
    rig.form().cb12.click();                           // runs until unchecked
    auto pts = decode(rig.port.writes);
    // Stop's centring comes first; the generator's points follow.
    auto first = std::find_if(pts.begin(), pts.end(), [](const BeamPoint& p) { return p.x == 125 && p.y == 225; });
    ASSERT_NE(first, pts.end());
    EXPECT_EQ(first->blankLine, 0);
    // The canvas is cleared when the X phase passes 360: after 23 points.
    auto& calls = rig.canvas.calls;
    std::vector<size_t> moves;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("move ", 0) == 0 && i > 0 && calls[i - 1] == "fill 0 0 258 258") moves.push_back(i);
    ASSERT_GE(moves.size(), 1u);
    const auto firstPath = std::find(calls.begin(), calls.end(), "move 125 225");
    ASSERT_NE(firstPath, calls.end());
    EXPECT_EQ(std::count_if(firstPath, calls.begin() + static_cast<long>(moves[0]),
                            [](const std::string& c) { return c.rfind("line ", 0) == 0; }),
              22);
    EXPECT_EQ(rig.port.writes.back(), (RecordingPort::Write{958, 1}));  // parked at the end
    EXPECT_EQ(rig.state().running, 1);  // left set: only Stop clears it
    EXPECT_FALSE(rig.app->lissajous.running());
}

TEST(Lissajous, SmallAmplitudesStayNearTheCentreAndUsbWritesNothing) {
    SimRig rig;
    rig.form().sb12.setPosition(1);
    rig.form().sb13.setPosition(1);
    rig.after(5, [&] { rig.form().cb12.click(); });
    rig.form().cb12.click();
    for (auto& p : decode(rig.port.writes)) {
        if (p.x == 128) continue;  // Stop's centring
        EXPECT_GE(p.x, 124);
        EXPECT_LE(p.x, 126);
        EXPECT_GE(p.y, 124);
        EXPECT_LE(p.y, 126);
    }
    SimRig usb;
    usb.form().EasyLaseUSB1.click();
    usb.after(5, [&] { usb.form().cb12.click(); });
    usb.form().cb12.click();  // ends: events still run without a port write
    EXPECT_TRUE(usb.port.writes.empty());
    EXPECT_GT(std::count(usb.canvas.calls.begin(), usb.canvas.calls.end(), "move 125 225"), 0);
}

TEST(Lissajous, MasterDelayPacesAndStopDoesNotEndTheFigure) {
    SimRig rig;
    rig.form().sb7.setPosition(20);  // 150 x 20 = 3000 rounds of events per point
    rig.after(70, [&] { rig.form().Button2.click(); });
    rig.after(90, [&] {
        EXPECT_TRUE(rig.app->lissajous.running());
        rig.app->Beenden1Click();  // Exit ends it
    });
    rig.form().cb12.click();
    EXPECT_FALSE(rig.app->lissajous.running());
    const auto n = decode(rig.port.writes).size();
    EXPECT_GT(n, 5u);  // about one point every 3 ms
    EXPECT_LT(n, 20u);
}
