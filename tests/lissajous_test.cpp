// The Lissajous generator on the virtual clock.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "output/VirtualConverter.h"
#include "show/PointRecord.h"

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
    rig.form().cb12.click();                          // runs until unchecked
    auto pts = decode(rig.port.writes);
    // Stop's centring comes first; the generator's points follow.
    auto first = std::find_if(pts.begin(), pts.end(),
                              [](const BeamPoint& p) { return p.x == 125 && p.y == 225; });
    ASSERT_NE(first, pts.end());
    EXPECT_EQ(first->blankLine, 0);
    // The canvas is cleared when the X phase passes 360: after 23 points.
    auto& calls = rig.canvas.calls;
    std::vector<size_t> moves;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("move ", 0) == 0 && i > 0 && calls[i - 1] == "fill 0 0 258 258")
            moves.push_back(i);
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

TEST(Lissajous, StartWhileTheGeneratorRunsInsideAShowBringsTheShowBackAtOnce) {
    // A show plays; the generator is checked inside its output; Start brings the show back at
    // once from its first record while "Enable " stays checked, however often it is pressed, and
    // the stack does not grow with the presses.
    SimRig rig;
    std::string pic;
    for (int i = 0; i < 8; ++i)
        pic += encodeRecord(2, 10 + i, 10);  // y 10: never a Lissajous point
    rig.loadShow({pic});
    // The restarts below hold the beam on the show's first two points, which the scan guard
    // would rightly darken; this test is about the loops, so the guard stands aside.
    rig.app->converters.scanGuard().setLimitUs(0);
    size_t atStart = 0, atCheck = 0;
    std::vector<uintptr_t> stack;
    rig.after(5, [&] { rig.form().cb12.click(); });
    rig.after(100, [&] {
        atStart = rig.port.writes.size();
        rig.form().Button1.click();
    });
    for (int t = 101; t < 140; ++t)
        rig.after(t, [&] {
            int local = 0;
            stack.push_back(reinterpret_cast<uintptr_t>(&local));
            rig.app->engine.Button1Click();  // as show changes do, again and again
        });
    rig.after(150, [&] {
        atCheck = rig.port.writes.size();
        EXPECT_TRUE(rig.form().cb12.checked());
        EXPECT_TRUE(rig.app->lissajous.running());
    });
    rig.after(200, [&] { rig.form().Button2.click(); });
    rig.after(300, [&] { rig.form().cb12.click(); });
    rig.app->guarded([&] { rig.form().Button1.click(); });

    ASSERT_GT(atCheck, atStart);
    auto shown = decode(
        std::vector<RecordingPort::Write>(rig.port.writes.begin() + static_cast<long>(atStart),
                                          rig.port.writes.begin() + static_cast<long>(atCheck)));
    ASSERT_GT(shown.size(), 20u);
    EXPECT_EQ(shown.front().x, 10);
    // The show, not the figure, lit.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const BeamPoint& p) { return p.y != 10 || p.blankLine; }),
              0);
    ASSERT_EQ(stack.size(), 39u);
    const auto [lo, hi] = std::minmax_element(stack.begin(), stack.end());
    EXPECT_LT(*hi - *lo, 4096u);
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_FALSE(rig.app->lissajous.running());
}

TEST(Lissajous, TheBlankBitCarriesOverToTheNextRun) {
    SimRig rig;
    rig.form().cb37.setChecked(true);  // "Invert Blank": the bit becomes 1 after the first point
    auto firstPointOfRun = [&] {
        rig.port.writes.clear();
        rig.after(70, [&] { rig.form().cb12.click(); });
        rig.form().cb12.click();
        auto pts = decode(rig.port.writes);
        auto first = std::find_if(pts.begin(), pts.end(),
                                  [](const BeamPoint& p) { return p.x == 125 && p.y == 225; });
        EXPECT_NE(first, pts.end());
        return first == pts.end() ? -1 : first->blankLine;
    };
    EXPECT_EQ(firstPointOfRun(), 0);  // the bit starts at 0 when the program starts
    EXPECT_EQ(firstPointOfRun(), 1);  // and keeps what the last run left
}

TEST(Lissajous, UncheckingShowsThePictureBeingEditedAgain) {
    SimRig rig;
    rig.loadShow({encodeRecord(2, 40, 40) + encodeRecord(2, 60, 40)});
    rig.after(70, [&] { rig.form().cb12.click(); });
    rig.form().cb12.click();
    auto& calls = rig.canvas.calls;
    ASSERT_FALSE(calls.empty());
    auto lastGrid = std::find(calls.rbegin(), calls.rend(), "fill 0 0 258 258");
    ASSERT_NE(lastGrid, calls.rend());
    EXPECT_NE(std::find(calls.rbegin(), lastGrid, "line 60 40"), lastGrid);
    EXPECT_EQ(rig.state().pointIndex, 2);  // the editor appends after the picture's points
}

// Each amplitude slider sizes its own axis: Ux the width, Uy the height.
TEST(Lissajous, EachAmplitudeSizesItsOwnAxis) {
    SimRig rig;
    rig.form().sb12.setPosition(40);
    rig.form().sb13.setPosition(10);
    rig.after(300, [&] { rig.form().cb12.click(); });  // after Stop's centring
    rig.form().cb12.click();
    int widest = 0, tallest = 0;
    for (auto& p : decode(rig.port.writes)) {
        if (p.x == 128 && p.y == 128) continue;  // Stop's centring
        widest = std::max(widest, std::abs(p.x - 125));
        tallest = std::max(tallest, std::abs(p.y - 125));
    }
    EXPECT_GE(widest, 35);
    EXPECT_LE(widest, 40);
    EXPECT_GE(tallest, 5);
    EXPECT_LE(tallest, 10);
}
