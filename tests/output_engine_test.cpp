// Start, Stop, the run loop and the picture pass on the virtual clock, checked at the beam:
// the port writes are decoded by the virtual converter as the hardware would latch them.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "output/VirtualConverter.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
struct Beam {
    int64_t ms;
    BeamPoint p;
};

std::vector<BeamPoint> decode(const std::vector<RecordingPort::Write>& writes, int base = 956) {
    VirtualConverter vc;
    vc.setBase(base);
    std::vector<BeamPoint> out;
    vc.onPoint = [&](const BeamPoint& p) { out.push_back(p); };
    for (auto w : writes) vc.PortOut(w.port, w.value);
    return out;
}

std::string rec(int c, int x, int y) { return encodeRecord(c, x, y); }
}  // namespace

TEST(OutputEngine, BlankPointsAreWrittenRepeatsPlusTwoTimes) {
    for (int repeats : {0, 7, 20}) {
        SimRig rig;
        rig.loadShow({rec(1, 10, 10) + rec(2, 20, 20)}, 150, repeats);
        rig.startAndStopAfter(100);
        auto pts = decode(rig.port.writes);
        ASSERT_GT(pts.size(), static_cast<size_t>(repeats + 3));
        for (int i = 0; i < repeats + 2; ++i) {
            EXPECT_EQ(pts[static_cast<size_t>(i)].x, 10);
            EXPECT_EQ(pts[static_cast<size_t>(i)].blankLine, 1);
        }
        EXPECT_EQ(pts[static_cast<size_t>(repeats + 2)].x, 20);
        EXPECT_EQ(pts[static_cast<size_t>(repeats + 2)].blankLine, 0);
        EXPECT_EQ(pts[static_cast<size_t>(repeats + 3)].x, 10);
    }
}

TEST(OutputEngine, PicturesAdvanceOnTheFrameDelayAndWrapAtTheFirstEmptyPicture) {
    SimRig rig;
    // Pictures 1 to 3, picture 4 empty, picture 5 never played.
    rig.loadShow({rec(2, 10, 10), rec(2, 20, 20), rec(2, 30, 30), "", rec(2, 50, 50)}, 150, 7, 10);
    rig.startAndStopAfter(4500);
    std::vector<Beam> beam;
    for (auto& p : decode(rig.port.writes)) beam.push_back({0, p});
    // Times are not kept by the recording port, so check the order of pictures instead.
    std::vector<int> order;
    for (auto& b : beam)
        if (order.empty() || order.back() != b.p.x) order.push_back(b.p.x);
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 5),
              (std::vector<int>{10, 20, 30, 10, 20}));
    EXPECT_EQ(std::count(order.begin(), order.end(), 50), 0);
}

TEST(OutputEngine, FrameDelayOfOneSecondChangesPictureAfterEachSecond) {
    SimRig rig;
    rig.loadShow({rec(2, 10, 10), rec(2, 20, 20)}, 150, 7, 10);
    std::vector<std::pair<int64_t, int>> passes;  // time and picture of each pass start
    rig.form().Timer5.onTimer = [&] {
        rig.app->engine.Timer5Timer();
        passes.push_back({rig.clock.nowMs(), rig.state().currentPicture});
    };
    std::vector<std::pair<int64_t, int>> seen;
    for (int t = 150; t < 3000; t += 100)
        rig.after(t, [&, t] { seen.push_back({t, rig.state().currentPicture}); });
    const int64_t t0 = rig.clock.nowMs();
    rig.startAndStopAfter(3000);
    for (auto [t, pic] : seen) {
        // A pass of one point at 1500 points/s lasts under a millisecond.
        const int want = (t / 1000) % 2 == 0 ? 1 : 2;
        EXPECT_EQ(pic, want) << "at " << t << " ms";
    }
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes[0].first - t0, 1000);
    EXPECT_EQ(passes[1].first - t0, 2000);
}

TEST(OutputEngine, OnePictureShowKeepsTheFrameTimerOff) {
    SimRig rig;
    rig.loadShow({rec(2, 10, 10)});
    rig.after(50, [&] {
        EXPECT_FALSE(rig.form().Timer5.active());
        EXPECT_TRUE(rig.form().Timer4.active());
        EXPECT_FALSE(rig.form().Button1.enabled());
        EXPECT_FALSE(rig.form().datei.enabled());
        EXPECT_FALSE(rig.form().sb1.enabled());
    });
    rig.startAndStopAfter(100);
    EXPECT_TRUE(rig.form().Button1.enabled());
    EXPECT_TRUE(rig.form().datei.enabled());
    EXPECT_TRUE(rig.form().sb1.enabled());
}

TEST(OutputEngine, EmptyFirstPictureSetsTheRunningControlsButRunsNoLoop) {
    SimRig rig;
    rig.loadShow({""});
    rig.form().Button1.click();
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_FALSE(rig.form().Button1.enabled());
    EXPECT_TRUE(rig.form().Button2.enabled());
    EXPECT_EQ(rig.port.writes, (std::vector<RecordingPort::Write>{{958, 1}}));  // beam park
    rig.form().Button2.click();
    EXPECT_TRUE(rig.form().Button1.enabled());
}

TEST(OutputEngine, StopCentresAndParksTheBeamAndRedrawsPictureOne) {
    SimRig rig;
    rig.loadShow({rec(2, 10, 10), rec(2, 20, 20)});
    rig.startAndStopAfter(1500);
    // Stop: park, centre and park, one more park; then Start's loop ends and parks once more.
    const std::vector<RecordingPort::Write> tail(rig.port.writes.end() - 10, rig.port.writes.end());
    EXPECT_EQ(tail, (std::vector<RecordingPort::Write>{{958, 1},
                                                       {958, 1},
                                                       {956, 128},
                                                       {958, 7},
                                                       {958, 5},
                                                       {956, 128},
                                                       {958, 1},
                                                       {958, 1},
                                                       {958, 1},
                                                       {958, 1}}));
    EXPECT_EQ(rig.state().currentPicture, 1);
    EXPECT_EQ(rig.form().Panel52.caption(), "0");
    EXPECT_FALSE(rig.form().Timer5.active());
}

TEST(OutputEngine, StopWithReservedLineBlankLeavesThePictureAsItWas) {
    SimRig rig;
    auto lines = SimRig::showLines({rec(2, 10, 10), rec(2, 20, 20)});
    lines[20] = " ";
    rig.files.files["/s.mot"] = joinLines(lines);
    rig.app->shows.LoadShowFile("/s.mot");
    rig.startAndStopAfter(1500);
    EXPECT_EQ(rig.state().currentPicture, 2);
}

TEST(OutputEngine, StopInSwitchPcbModeEndsWithTheStopWriteAndKeepsTheFrameTimer) {
    SimRig rig;
    rig.form().cb38.setChecked(true);
    rig.loadShow({rec(6, 10, 20), rec(2, 20, 20)});
    rig.form().bs2.click();
    rig.startAndStopAfter(100);
    auto pts = decode(rig.port.writes);
    ASSERT_GE(pts.size(), 2u);
    EXPECT_TRUE(pts[0].switchBoard);
    EXPECT_EQ(pts[0].colour, 6);
    EXPECT_EQ(pts[0].switchValue, 2);
    EXPECT_EQ(pts[0].x, 10);
    EXPECT_EQ(pts[0].y, 20);
    EXPECT_EQ(pts.back().x, 128);
    EXPECT_EQ(pts.back().colour, 1);
    EXPECT_TRUE(rig.form().Timer5.active());
}

TEST(OutputEngine, PointsPerSecondDisplayEveryThreeSeconds) {
    // Three lit points: 1500 points/s reached. One of them blank with 7 repeats: every pass
    // writes 11 points but counts 3, so the display shows 3/11 of the rate.
    const std::pair<std::string, std::pair<int, int>> cases[] = {
        {rec(2, 10, 10) + rec(2, 20, 20) + rec(2, 30, 30), {1490, 1520}},
        {rec(1, 10, 10) + rec(2, 20, 20) + rec(2, 30, 30), {400, 415}}};
    for (const auto& [pic, range] : cases) {
        SimRig rig;
        rig.loadShow({pic});
        std::string shown;
        rig.after(3100, [&] { shown = rig.form().Panel52.caption(); });
        rig.startAndStopAfter(3200);
        ASSERT_GE(shown.size(), 5u);
        EXPECT_EQ(shown.substr(shown.size() - 4), " pps");
        const int pps = std::stoi(shown);
        EXPECT_GE(pps, range.first);
        EXPECT_LE(pps, range.second);
    }
}

TEST(OutputEngine, StartDuringOutputRestartsFromPictureOneWithoutNesting) {
    SimRig rig;
    rig.loadShow({rec(2, 10, 10), rec(2, 20, 20)}, 150, 7, 1);
    bool startReturned = false;
    std::vector<int> picturesAfterRestart;
    for (int t = 150; t < 1150; t += 10)
        rig.after(t, [&] {
            rig.app->engine
                .Button1Click();  // as a show change does, a thousand times in a long show
            startReturned = true;
        });
    rig.after(1200, [&] {
        EXPECT_TRUE(startReturned);
        EXPECT_TRUE(rig.app->engine.loopActive());
        EXPECT_EQ(rig.state().running, 1);
    });
    rig.startAndStopAfter(1300);
    EXPECT_FALSE(rig.app->engine.loopActive());
    EXPECT_EQ(rig.state().running, 0);
}

TEST(OutputEngine, APictureEmptiedDuringOutputStillLetsStopAct) {
    SimRig rig;
    rig.loadShow({rec(2, 10, 10) + rec(2, 20, 20)});
    rig.after(100, [&] { rig.doc().setLine(21, ""); });
    rig.startAndStopAfter(300);
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_GE(rig.clock.nowMs(), 300);
}

TEST(OutputEngine, APictureShortenedMidPassNeverReadsPastItsEnd) {
    SimRig rig;
    std::string pic;
    for (int i = 0; i < 40; ++i) pic += rec(2, i, i);
    rig.loadShow({pic});
    rig.after(7, [&] { rig.doc().setLine(21, pic.substr(0, 13)); });
    rig.startAndStopAfter(100);
    auto pts = decode(rig.port.writes);
    EXPECT_EQ(pts.back().x, 128);  // stopped cleanly
    EXPECT_LE(pts[pts.size() - 3].x, 1);
}

TEST(OutputEngine, ABadRecordEndsTheRunWithTheBeamParkedBeforeTheMessage) {
    SimRig rig;
    rig.loadShow({rec(2, 10, 10) + "02XX10"});  // drawing picture 1 reports it once already
    rig.dialogs.messages.clear();
    std::vector<RecordingPort::Write> atMessage;
    rig.dialogs.onMessage = [&](const std::string&, Answer) { atMessage = rig.port.writes; };
    rig.app->guarded([&] { rig.form().Button1.click(); });
    ASSERT_EQ(rig.dialogs.messages,
              (std::vector<std::string>{"'XX' is not a valid integer value"}));
    ASSERT_FALSE(atMessage.empty());
    EXPECT_EQ(atMessage.back(), (RecordingPort::Write{958, 1}));  // parked before the box opened
    EXPECT_EQ(rig.state().running, 1);
    EXPECT_TRUE(rig.form().Button2.enabled());
    // Stop redraws picture 1 and meets the bad record again, before its own park: the beam
    // stays parked from the first message.
    rig.app->guarded([&] { rig.form().Button2.click(); });
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_EQ(rig.dialogs.messages.size(), 2u);
    ASSERT_FALSE(rig.port.writes.empty());
    EXPECT_EQ(rig.port.writes.back(), (RecordingPort::Write{958, 1}));
}

TEST(OutputEngine, FrameDelaySliderDuringOutputRestartsThePictureFromItsFirstRecord) {
    SimRig rig;
    std::string pic;
    for (int i = 0; i < 20; ++i) pic += rec(2, 100 + i, 0);
    rig.loadShow({pic});
    rig.after(5, [&] { rig.form().sb4.setPosition(3); });
    rig.startAndStopAfter(20);
    auto pts = decode(rig.port.writes);
    // Some pass was interrupted: a record other than the first is followed by the first again.
    bool restarted = false;
    for (size_t i = 1; i < pts.size(); ++i)
        if (pts[i].x == 100 && pts[i - 1].x != 119 && pts[i - 1].x != 128) restarted = true;
    EXPECT_TRUE(restarted);
}

TEST(OutputEngine, PreviewClearsAtTheFirstPointOfEachPassAndDrawsEveryPoint) {
    SimRig rig;
    std::string pic;
    for (int i = 0; i < 10; ++i) pic += rec(2, i * 10, 5);
    rig.loadShow({pic});
    rig.startAndStopAfter(30);
    // The preview of a pass: clear, a move to the first point, nine lines.
    auto& calls = rig.canvas.calls;
    auto it = std::find(calls.begin(), calls.end(), "fill 0 0 258 258");
    ASSERT_NE(it, calls.end());
    std::vector<std::string> pass(it, it + 21);
    EXPECT_EQ(pass[1], "pen 255,0,0");
    EXPECT_EQ(pass[2], "move 0 5");
    EXPECT_EQ(pass[20], "line 90 5");

    SimRig off;
    off.loadShow({pic});
    off.form().cb6.setChecked(false);
    off.form().sb8.setPosition(100);  // mirror steps, which ask for a redraw, every 50 ms
    off.form().sb9.setPosition(100);
    off.startAndStopAfter(30);
    EXPECT_EQ(std::count(off.canvas.calls.begin(), off.canvas.calls.end(), "move 0 5"),
              2);  // once, then Stop's redraw
}

TEST(OutputEngine, StopDuringABlankPointNeverWritesItsRepetitionsLit) {
    // Stop redraws picture 1, which changes the shared colour code to that picture's last
    // colour; the blank point that Stop interrupted finishes its repetitions blank.
    SimRig rig;
    rig.loadShow({rec(1, 10, 10) + rec(2, 20, 20)}, 150, 20);
    rig.startAndStopAfter(2);  // inside the first blank point's 22 writes
    auto pts = decode(rig.port.writes);
    for (const auto& p : pts) {
        if (p.x == 10) {
            EXPECT_EQ(p.blankLine, 1);
        }
    }
    EXPECT_EQ(rig.port.writes.back(), (RecordingPort::Write{958, 1}));
}

TEST(OutputEngine, StopDuringTheLastPointOfAPassSendsNoFrame) {
    // Stop at every moment of a few passes: no frame sent after Stop, every frame whole.
    for (int us = 0; us < 40; ++us) {
        SimRig rig;
        rig.loadShow({rec(2, 10, 10) + rec(2, 20, 20)});
        rig.form().EasyLaseUSB1.click();
        std::vector<int> lengths;
        bool stopped = false, frameAfterStop = false;
        rig.easylase.addObserver({[&](const uint8_t*, int32_t n, uint16_t) {
                                      lengths.push_back(n);
                                      frameAfterStop |= stopped;
                                  },
                                  nullptr, [&] { stopped = true; }});
        rig.vclock.advanceNs(us * 1000);
        rig.startAndStopAfter(1);
        EXPECT_FALSE(frameAfterStop) << us;
        for (int n : lengths) EXPECT_EQ(n, 16);
    }
}

TEST(OutputEngine, AShowChangeWhileAPointIsPacedRestartsAtTheFirstRecord) {
    // A show change presses Start while the output waits inside a point's pacing; the restarted
    // pass must begin with record 0 of the new show in either wiring, or the beam draws a stroke
    // straight to the new show's second point.
    struct Case {
        const char* name;
        bool switchBoard;
        int atUs;  // when the change comes, inside some point's pacing
    };
    const Case cases[] = {{"normal wiring", false, 2000},
                          {"normal, later point", false, 3100},
                          {"Switch-PCB wiring", true, 2000},
                          {"Switch-PCB, later point", true, 3100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        std::string a, b;
        for (int i = 0; i < 8; ++i) a += rec(2, 10 + i, 10);
        for (int i = 0; i < 8; ++i) b += rec(4, 200 + i, 20);
        rig.loadShow({a});
        rig.form().cb38.setChecked(c.switchBoard);
        rig.port.writes.clear();
        size_t writesAtChange = 0;
        rig.actions.at(rig.clock.nowMs() + c.atUs / 1000, [&] {
            writesAtChange = rig.port.writes.size();
            rig.doc().setLine(21, b);
            rig.app->engine.Button1Click();
        });
        rig.startAndStopAfter(20);
        ASSERT_GT(writesAtChange, 0u);
        auto pts = decode(rig.port.writes);
        auto first =
            std::find_if(pts.begin(), pts.end(), [](const BeamPoint& p) { return p.x >= 200; });
        ASSERT_NE(first, pts.end());
        EXPECT_EQ(first->x, 200);
        EXPECT_EQ(first->y, 20);
        // Every point of the new show follows its predecessor in order.
        long outOfOrder = 0;
        for (auto it = first + 1; it != pts.end() && it->x >= 200; ++it)
            outOfOrder += it->x != 200 + (it - first) % 8;
        EXPECT_EQ(outOfOrder, 0);
    }
}

TEST(OutputEngine, BlankRepetitionsKeepTheCountTheyBeganWith) {
    // "Blank rep." moved to 0 while a blank point's 22 writes are paced: that point still gets
    // 22 port writes; the next blank point uses the new count.
    SimRig rig;
    rig.loadShow({rec(1, 10, 10) + rec(2, 20, 20)}, 150, 20);
    rig.after(3, [&] { rig.form().sb3.setPosition(0); });
    rig.startAndStopAfter(16);
    auto pts = decode(rig.port.writes);
    ASSERT_GE(pts.size(), 23u);
    int firstRun = 0;
    while (firstRun < static_cast<int>(pts.size()) && pts[static_cast<size_t>(firstRun)].x == 10)
        ++firstRun;
    EXPECT_EQ(firstRun, 22);
    EXPECT_EQ(pts[22].x, 20);
}

namespace {
// Real-time scheduling that records what the engine asks of it, granted or refused.
struct RecordingRealTime : RealTime {
    bool grant = true;
    bool inside = false;
    std::vector<std::string> calls;
    bool enter() override {
        calls.push_back("enter");
        inside = grant;
        return grant;
    }
    void leave() override {
        calls.push_back("leave");
        inside = false;
    }
    std::string refusal() const override { return grant ? "" : "refused"; }
    std::string granted() const override { return grant ? "granted" : ""; }
    std::int64_t nap(std::int64_t ns) override { return ns; }
};
}  // namespace

TEST(OutputEngine, ARunLoopHoldsRealTimeSchedulingUntilStopAndTellsTheOutcomeOnce) {
    for (const bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        SimRig rig;
        RecordingRealTime rt;
        rt.grant = grant;
        std::vector<std::string> notices;
        rig.app->engine.setRealTime(&rt);
        rig.app->engine.onRealTimeNotice = [&](const std::string& t) { notices.push_back(t); };
        rig.loadShow({rec(2, 10, 10)}, 150);
        bool heldWhileRunning = false;
        rig.after(50, [&] { heldWhileRunning = rt.inside; });
        rig.startAndStopAfter(100);
        EXPECT_EQ(heldWhileRunning, grant);
        EXPECT_FALSE(rt.inside);
        // A second run asks again; a refusal is final. The outcome was told once.
        rig.startAndStopAfter(100);
        const std::vector<std::string> calls =
            grant ? std::vector<std::string>{"enter", "leave", "enter", "leave"}
                  : std::vector<std::string>{"enter"};
        EXPECT_EQ(rt.calls, calls);
        EXPECT_EQ(notices, std::vector<std::string>{grant ? "granted" : "refused"});
    }
}

TEST(OutputEngine, RealTimeSchedulingIsHeldOnlyAtRatesThatLeaveTheLoopTimeToSleep) {
    // The rate is taken up at the start of each pass: 20,000 points/s gives the scheduling
    // back, 10,000 takes it again.
    SimRig rig;
    RecordingRealTime rt;
    rig.app->engine.setRealTime(&rt);
    rig.loadShow({rec(2, 10, 10) + rec(2, 20, 20)}, 2000);
    std::vector<bool> held;
    rig.after(20, [&] { held.push_back(rt.inside); });
    rig.after(30, [&] { rig.form().sb2.setPosition(1000); });
    rig.after(40, [&] { held.push_back(rt.inside); });
    rig.after(50, [&] { rig.form().sb2.setPosition(1001); });
    rig.after(60, [&] { held.push_back(rt.inside); });
    rig.startAndStopAfter(70);
    EXPECT_EQ(held, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(rt.calls, (std::vector<std::string>{"enter", "leave"}));
}
