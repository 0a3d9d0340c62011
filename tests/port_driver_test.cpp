// The byte sequences the parallel-port converter receives, in both wirings.
#include <gtest/gtest.h>

#include "SimRig.h"

using namespace lumivex;
using namespace lumivex::test;
using W = RecordingPort::Write;

namespace {
constexpr uint16_t D = 956, C = 958;

std::vector<W> seq(std::initializer_list<std::pair<char, int>> items, uint16_t d = D,
                   uint16_t c = C) {
    std::vector<W> out;
    for (auto [reg, v] : items) out.push_back({reg == 'D' ? d : c, static_cast<uint8_t>(v)});
    return out;
}
}  // namespace

TEST(PortDriver, NormalPointWriteLitAndBlanking) {
    struct Case {
        int colour;
        std::vector<W> want;
    };
    const Case cases[] = {
        {2, seq({{'C', 4}, {'D', 16}, {'C', 6}, {'C', 4}, {'D', 32}, {'C', 0}})},
        {1, seq({{'C', 5}, {'D', 16}, {'C', 7}, {'C', 5}, {'D', 32}, {'C', 1}})},
        {254, seq({{'C', 4}, {'D', 16}, {'C', 6}, {'C', 4}, {'D', 32}, {'C', 0}})},
        {0, seq({{'C', 4}, {'D', 16}, {'C', 6}, {'C', 4}, {'D', 32}, {'C', 0}})},
    };
    for (const auto& c : cases) {
        SimRig rig;
        rig.app->port.normalPointWrite(16, 32, c.colour);
        EXPECT_EQ(rig.port.writes, c.want) << "colour " << c.colour;
    }
}

TEST(PortDriver, EnableOutputOffWritesOnlyTheBlankLineButStillPaces) {
    SimRig rig;
    rig.form().cb14.setChecked(false);
    rig.port.writes.clear();
    rig.app->tick.pointDeadline = 0;
    rig.app->port.normalPointWrite(16, 32, 2);
    EXPECT_EQ(rig.port.writes, seq({{'C', 1}}));
    EXPECT_NE(rig.app->tick.pointDeadline, 0);

    rig.form().cb38.setChecked(true);
    rig.port.writes.clear();
    rig.app->tick.pointDeadline = 0;
    rig.app->port.switchPcbPointWrite(16, 32, 2, 4);
    EXPECT_TRUE(rig.port.writes.empty());
    EXPECT_EQ(rig.app->tick.pointDeadline, 0);  // not paced
}

TEST(PortDriver, SwitchPcbPointWrite) {
    SimRig rig;
    rig.app->port.switchPcbPointWrite(16, 32, 6, 4);
    EXPECT_EQ(rig.port.writes, seq({{'C', 13},
                                    {'D', 6},
                                    {'C', 5},
                                    {'C', 13},
                                    {'D', 4},
                                    {'C', 12},
                                    {'C', 13},
                                    {'C', 13},
                                    {'D', 16},
                                    {'C', 15},
                                    {'C', 13},
                                    {'D', 32},
                                    {'C', 9}}));
}

TEST(PortDriver, ParkCentreStopAndBlankSequences) {
    struct Case {
        const char* what;
        bool pcb, invert;
        std::function<void(PortDriver&)> op;
        std::vector<W> want;
    };
    const Case cases[] = {
        {"park", false, false, [](PortDriver& p) { p.beamPark(); }, seq({{'C', 1}})},
        {"park inverted", false, true, [](PortDriver& p) { p.beamPark(); }, seq({{'C', 0}})},
        {"park pcb", true, true, [](PortDriver& p) { p.beamPark(); },
         seq({{'D', 1}, {'C', 5}, {'C', 13}, {'D', 0}, {'C', 8}, {'C', 13}})},
        {"centre", false, false, [](PortDriver& p) { p.centreAndPark(); },
         seq({{'C', 1}, {'D', 128}, {'C', 7}, {'C', 5}, {'D', 128}, {'C', 1}, {'C', 1}})},
        {"centre pcb", true, false, [](PortDriver& p) { p.centreAndPark(); },
         seq({{'C', 13},
              {'D', 128},
              {'C', 15},
              {'C', 13},
              {'D', 128},
              {'C', 9},
              {'D', 1},
              {'C', 5},
              {'C', 13},
              {'D', 0},
              {'C', 8},
              {'C', 13}})},
        {"stop pcb", true, false, [](PortDriver& p) { p.switchPcbStopWrite(); },
         seq({{'C', 13},
              {'D', 1},
              {'C', 5},
              {'C', 13},
              {'D', 32},
              {'C', 12},
              {'C', 13},
              {'C', 13},
              {'D', 128},
              {'C', 15},
              {'C', 13},
              {'D', 128},
              {'C', 9}})},
        {"stop pcb inverted", true, true, [](PortDriver& p) { p.switchPcbStopWrite(); },
         seq({{'C', 13},
              {'D', 254},
              {'C', 5},
              {'C', 13},
              {'D', 32},
              {'C', 12},
              {'C', 13},
              {'C', 13},
              {'D', 128},
              {'C', 15},
              {'C', 13},
              {'D', 128},
              {'C', 9}})},
        {"blank pcb", true, false, [](PortDriver& p) { p.switchPcbBlankWrite(); },
         seq({{'D', 1}, {'C', 5}, {'C', 13}, {'D', 0}, {'C', 8}, {'C', 13}})},
        {"blank pcb inverted", true, true, [](PortDriver& p) { p.switchPcbBlankWrite(); },
         seq({{'D', 254}, {'C', 5}, {'C', 13}, {'D', 0}, {'C', 8}, {'C', 13}})},
        {"lissajous", false, false, [](PortDriver& p) { p.lissajousPointWrite(125, 225, 1); },
         seq({{'C', 5}, {'D', 125}, {'C', 7}, {'C', 5}, {'D', 225}, {'C', 1}})},
    };
    for (const auto& c : cases) {
        SimRig rig;
        rig.form().cb38.setChecked(c.pcb);
        rig.form().cb37.setChecked(c.invert);
        rig.form().bs6.click();  // switch value 32
        rig.port.writes.clear();
        c.op(rig.app->port);
        EXPECT_EQ(rig.port.writes, c.want) << c.what;
    }
}

TEST(PortDriver, CentreAndParkSleepsTenMillisecondsAfterEachWrite) {
    SimRig rig;
    const int64_t before = rig.clock.nowMs();
    rig.app->port.centreAndPark();
    EXPECT_GE(rig.clock.nowMs() - before, 60);
    EXPECT_LT(rig.clock.nowMs() - before, 61);
}

TEST(PortDriver, PortMenuMovesTheWritesAndUsbWritesNothing) {
    SimRig rig;
    rig.form().Hex10001.click();
    EXPECT_EQ(rig.form().Panel8.caption(), "Port=57344");
    rig.app->port.normalPointWrite(1, 2, 2);
    EXPECT_EQ(rig.port.writes.front(), (W{57346, 4}));
    EXPECT_EQ(rig.port.writes[1], (W{57344, 1}));

    const std::pair<MenuItem*, std::pair<int, const char*>> menu[] = {
        {&rig.form().H2781, {632, "Port=632"}},
        {&rig.form().Hex3781, {888, "Port=888"}},
        {&rig.form().Hex3BC1, {956, "Port=956"}},
        {&rig.form().EasyLaseUSB1, {999, "USB EasyLase"}}};
    for (auto [item, want] : menu) {
        item->click();
        EXPECT_EQ(rig.state().portBase, want.first);
        EXPECT_EQ(rig.form().Panel8.caption(), want.second);
    }
    rig.port.writes.clear();
    rig.form().cb14.click();  // Enable Output writes centre and park ... to no port
    Converter& usb = rig.app->converters.current();
    usb.park();
    usb.point(1, 2, 2);
    usb.figurePoint(1, 2, 0);
    usb.stop();
    EXPECT_TRUE(rig.port.writes.empty());
}
