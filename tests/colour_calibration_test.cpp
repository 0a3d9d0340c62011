// The output's colour calibration: the channel levels it gives (gain over the minimum, the blank
// level, the power limit over both), the fields held in range, the colour shift around a frame,
// and the calibration reaching the converters: the frame player hands new levels to its stream
// before the next frame from whatever thread they come, the network converter shifts each pass
// it hands over, and the USB converter builds its frame with both.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GridFrames.h"
#include "output/ColourCalibration.h"
#include "output/Easylase.h"
#include "output/FramePlayer.h"
#include "output/NetStream.h"
#include "output/NetworkConverter.h"
#include "output/UsbConverter.h"

using namespace lumivex;

namespace {

ColourCalibration calibration(ColourCalibration::Channel red, ColourCalibration::Channel green,
                              ColourCalibration::Channel blue, int powerLimit = 100) {
    ColourCalibration c;
    c.channels = {red, green, blue};
    c.powerLimit = powerLimit;
    return c;
}

ColourCalibration allChannels(int gain, int minimum, int blank, int powerLimit = 100) {
    return calibration({gain, minimum, blank}, {gain, minimum, blank}, {gain, minimum, blank},
                       powerLimit);
}

ColourLevels levels(std::uint16_t on, std::uint16_t off) {
    return ColourLevels{{on, on, on}, {off, off, off}};
}

std::vector<model::Point> colouredFrame(const std::vector<std::uint8_t>& colours) {
    std::vector<NetPoint> frame;
    for (std::size_t i = 0; i < colours.size(); ++i)
        frame.push_back(
            {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(200 - i), colours[i]});
    return test::pointsOf(frame);
}

std::vector<std::uint8_t> coloursOf(const std::vector<NetPoint>& frame) {
    std::vector<std::uint8_t> out;
    for (const NetPoint& p : frame) out.push_back(p.colour);
    return out;
}

std::vector<std::uint8_t> coloursOf(const std::vector<model::Point>& frame) {
    return coloursOf(test::gridOf(frame));
}

}  // namespace

TEST(ColourCalibration, LevelsOfEachSetting) {
    struct Case {
        const char* what;
        ColourCalibration c;
        ColourLevels want;
    };
    const Case cases[] = {
        {"defaults: the output as without calibration", ColourCalibration{}, levels(65535, 0)},
        {"gain 50: 32767.5 rounds to even", allChannels(50, 0, 0), levels(32768, 0)},
        {"gain 30: 19660.5 rounds to even, downwards", allChannels(30, 0, 0), levels(19660, 0)},
        {"gain 10: 6553.5 rounds to even, upwards", allChannels(10, 0, 0), levels(6554, 0)},
        {"minimum 20, gain 0: lit at the minimum", allChannels(0, 20, 0), levels(5140, 0)},
        {"minimum 20, gain 50: half of the range above it", allChannels(50, 20, 0),
         levels(35338, 0)},
        {"minimum 20, gain 100: full", allChannels(100, 20, 0), levels(65535, 0)},
        {"power limit 40 below the minimum: the limit wins", allChannels(0, 120, 0, 40),
         levels(26214, 0)},
        {"power limit 40 over full gain", allChannels(100, 0, 0, 40), levels(26214, 0)},
        {"power limit 50: 32767.5 rounds to even", allChannels(100, 0, 0, 50), levels(32768, 0)},
        {"power limit 0: nothing lights", allChannels(100, 255, 255, 0), levels(0, 0)},
        {"blank 30", allChannels(100, 0, 30), levels(65535, 7710)},
        {"blank 255", allChannels(100, 0, 255), levels(65535, 65535)},
        {"blank 200 over a power limit of 40", allChannels(100, 0, 200, 40), levels(26214, 26214)},
        {"each channel its own", calibration({100, 0, 0}, {50, 0, 10}, {0, 20, 3}),
         ColourLevels{{65535, 32768, 5140}, {0, 2570, 771}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(levelsOf(c.c).on, c.want.on);
        EXPECT_EQ(levelsOf(c.c).off, c.want.off);
    }
}

TEST(ColourCalibration, FieldsOutOfRangeAreHeldAndNamed) {
    struct Case {
        const char* what;
        ColourCalibration in;
        ColourCalibration want;
        std::vector<std::string> named;
    };
    ColourCalibration wild = calibration({150, -3, 256}, {-1, 300, -7}, {100, 255, 0}, 140);
    wild.shift = -11;
    ColourCalibration held = calibration({100, 0, 255}, {0, 255, 0}, {100, 255, 0}, 100);
    held.shift = -10;
    ColourCalibration edges = calibration({0, 0, 0}, {100, 255, 255}, {1, 1, 1}, 0);
    edges.shift = 10;
    ColourCalibration negativeLimit = ColourCalibration{};
    negativeLimit.powerLimit = -5;
    negativeLimit.shift = 12;
    ColourCalibration negativeHeld = ColourCalibration{};
    negativeHeld.powerLimit = 0;
    negativeHeld.shift = 10;
    const Case cases[] = {
        {"every kind of field out of range",
         wild,
         held,
         {"red gain", "red minimum", "red blank", "green gain", "green minimum", "green blank",
          "shift", "power limit"}},
        {"the edges of every range stay", edges, edges, {}},
        {"below 0 and above 10", negativeLimit, negativeHeld, {"shift", "power limit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> named;
        EXPECT_EQ(clamped(c.in, &named), c.want);
        EXPECT_EQ(named, c.named);
        // The levels of a calibration out of range are those of the one held in range.
        EXPECT_EQ(levelsOf(c.in), levelsOf(c.want));
    }
}

TEST(ColourCalibration, TheShiftMovesTheColoursAroundTheFrame) {
    struct Case {
        const char* what;
        int shift;
        std::vector<std::uint8_t> want;
    };
    const std::vector<std::uint8_t> colours = {2, 4, 8, 1, 14};
    const Case cases[] = {
        {"no shift", 0, {2, 4, 8, 1, 14}},
        {"lead by one: each point takes the next one's colour", 1, {4, 8, 1, 14, 2}},
        {"lead by two", 2, {8, 1, 14, 2, 4}},
        {"trail by one: each point takes the one before", -1, {14, 2, 4, 8, 1}},
        {"trail by three", -3, {8, 1, 14, 2, 4}},
        {"a whole frame", 5, {2, 4, 8, 1, 14}},
        {"more than the frame wraps", 7, {8, 1, 14, 2, 4}},
        {"more than the frame wraps, trailing", -12, {1, 14, 2, 4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<model::Point> frame = colouredFrame(colours);
        shiftColours(frame, c.shift);
        EXPECT_EQ(coloursOf(frame), c.want);
        const std::vector<NetPoint> grid = test::gridOf(frame);
        for (std::size_t i = 0; i < grid.size(); ++i) {  // the positions stay
            EXPECT_EQ(grid[i].x, i);
            EXPECT_EQ(grid[i].y, 200 - i);
        }
    }
    std::vector<model::Point> empty;
    shiftColours(empty, 3);
    EXPECT_TRUE(empty.empty());
    std::vector<model::Point> one = colouredFrame({6});
    shiftColours(one, -4);
    EXPECT_EQ(coloursOf(one), std::vector<std::uint8_t>{6});
}

namespace {

// A stream that converts each submitted frame with the levels it was last given, as the
// streamers do, and keeps what it converted.
struct LevelledFrames {
    std::mutex m;
    std::vector<std::vector<NetPoint>> frames;
    std::vector<ColourLevels> levels;  // the levels each frame was converted with
    std::size_t size() {
        std::lock_guard<std::mutex> l(m);
        return frames.size();
    }
};

class LevelStream final : public NetStream {
public:
    explicit LevelStream(LevelledFrames& out) : out_(out) {}
    bool open(const std::string&, std::uint16_t) override { return true; }
    void setPointRate(std::uint32_t) override {}
    bool submit(const model::Frame& frame) override {
        std::lock_guard<std::mutex> l(out_.m);
        out_.frames.push_back(test::gridOf(frame));
        out_.levels.push_back(levels_);
        return true;
    }
    // Takes a frame at every round: the converter started on the last one at once.
    bool needsMore() const override { return true; }
    bool poll(std::int64_t) override { return true; }
    void stop() override {}
    void close() override {}
    const std::string& error() const override { return error_; }
    void setOnError(std::function<void(const std::string&)>) override {}
    void setColourLevels(const ColourLevels& levels) override { levels_ = levels; }

private:
    LevelledFrames& out_;
    ColourLevels levels_;
    std::string error_;
};

}  // namespace

TEST(ColourCalibration, LevelsSetOnTheCallersThreadReachTheFramesThePlayerSubmits) {
    // The window thread changes the levels between frames while the player's own thread
    // submits them: every frame handed over after a change is converted with that change's
    // levels or a later one's, never the ones before. Run it under ThreadSanitizer too (see
    // README).
    LevelledFrames out;
    std::atomic<std::int64_t> clockUs{0};
    FramePlayer player(std::make_unique<LevelStream>(out), [&] { return clockUs.load(); });
    ASSERT_TRUE(player.open("dac", 1));
    player.start();
    constexpr std::uint8_t kRounds = 60;
    for (std::uint8_t round = 1; round <= kRounds; ++round) {
        player.setColourLevels(levels(static_cast<std::uint16_t>(round * 1000), round));
        for (int i = 0; i < 3; ++i) {
            while (!player.offer(test::shared(std::vector<NetPoint>(4, NetPoint{round, 0, 2})))) {
                clockUs += 100;
                player.waitForRoom(1);
            }
            clockUs += 100;
        }
    }
    // The last frame handed over is taken at the player's next round.
    for (int i = 0; i < 2000 && player.framesTaken() < kRounds * 3u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(player.framesTaken(), kRounds * 3u);
    std::lock_guard<std::mutex> l(out.m);
    ASSERT_EQ(out.frames.size(), kRounds * 3u);
    for (std::size_t k = 0; k < out.frames.size(); ++k) {
        const int round = out.frames[k][0].x;
        SCOPED_TRACE("frame " + std::to_string(k) + " of round " + std::to_string(round));
        EXPECT_GE(out.levels[k].on[0], round * 1000) << "converted with earlier levels";
        EXPECT_LE(out.levels[k].on[0], kRounds * 1000);
    }
    EXPECT_EQ(out.levels.back(), levels(kRounds * 1000, kRounds));
}

namespace {

struct CountingClock : SystemClock {
    std::int64_t counter = 0;
    std::int64_t counterFrequency() override { return 10000000; }
    std::int64_t readCounter() override { return counter += 10; }
    void sleepMs(int ms) override { counter += ms * 10000LL; }
    std::int64_t nowMs() override { return counter / 10000; }
};

struct NoEvents : EventPump {
    void processMessages() override {}
    void pollOperator() override {}
};

}  // namespace

TEST(ColourCalibration, TheNetworkConverterShiftsEachPassAndHandsTheLevelsToItsStream) {
    struct Case {
        const char* what;
        int shift;
        std::vector<std::uint8_t> want;
    };
    const std::vector<std::uint8_t> colours = {1, 2, 4, 8, 14, 1};
    const Case cases[] = {
        {"no shift", 0, {1, 2, 4, 8, 14, 1}},
        {"colours lead by two", 2, {4, 8, 14, 1, 1, 2}},
        {"colours trail by one", -1, {1, 1, 2, 4, 8, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelledFrames out;
        CountingClock clock;
        NoEvents events;
        NetworkConverter converter(std::make_unique<LevelStream>(out), "test", clock, events,
                                   false);
        ASSERT_TRUE(converter.open("dac", 1));
        ColourCalibration cal = allChannels(50, 20, 30, 90);
        cal.shift = c.shift;
        converter.setCalibration(cal);
        std::vector<std::uint8_t> shown;  // the laser display sees the show's own colours
        converter.onPoint = [&](const NetPoint& p) { shown.push_back(p.colour); };
        for (int pass = 0; pass < 2; ++pass) {
            converter.beginPass();
            for (std::size_t i = 0; i < colours.size(); ++i)
                converter.point(static_cast<int>(i), 200 - static_cast<int>(i), colours[i]);
            converter.endPass();
            converter.poll();
        }
        ASSERT_EQ(out.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {  // every pass shifted once, from its own colours
            EXPECT_EQ(coloursOf(out.frames[k]), c.want);
            for (std::size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(out.frames[k][i].x, i);
            EXPECT_EQ(out.levels[k], levelsOf(cal));
        }
        EXPECT_EQ(shown.size(), 2 * colours.size());
        EXPECT_EQ(std::vector<std::uint8_t>(shown.begin(), shown.begin() + 6), colours);
    }
}

namespace {
struct FrameLog : EasyLaseLibrary {
    std::vector<std::vector<std::uint8_t>> frames;
    int EasyLaseGetCardNum() override { return 1; }
    int EasyLaseGetStatus(int*) override { return 1; }
    void EasyLaseWriteFrame(int*, const uint8_t* data, int32_t bytes, uint16_t) override {
        frames.emplace_back(data, data + bytes);
    }
    void EasyLaseWriteTTL(int*, uint16_t*) override {}
    void EasyLaseStop(int32_t*) override {}
};
}  // namespace

TEST(ColourCalibration, TheUsbConverterBuildsItsFrameWithTheLevelsAndTheShift) {
    TForm1 form;
    OutputState state;
    FrameLog lib;
    Easylase usb(form, state, lib);
    state.portBase = kUsbPortBase;
    usb.check();
    UsbConverter converter(usb);
    auto pass = [&] {
        converter.beginPass();
        converter.point(1, 2, 2);       // red
        converter.point(3, 4, 1);       // blank
        converter.point(5, 6, 4 | 16);  // green and the fourth byte
        converter.endPass();
    };
    pass();  // uncalibrated: today's records
    ColourCalibration cal = calibration({100, 0, 10}, {50, 20, 0}, {0, 0, 40}, 80);
    cal.shift = 1;
    converter.setCalibration(cal);
    pass();
    ASSERT_EQ(lib.frames.size(), 2u);
    EXPECT_EQ(lib.frames[0], (std::vector<std::uint8_t>{16, 0, 32, 0, 255, 0,   0, 0,  //
                                                        48, 0, 64, 0, 0,   0,   0, 0,  //
                                                        80, 0, 96, 0, 0,   255, 0, 255}));
    // on: red min(65535, cap 52428) = 204, green 5140 + 30198 = 35338 -> 138, blue 0;
    // off: red 2570 -> 10, green 0, blue 10280 -> 40. Each record takes the colours of the
    // next, the last those of the first.
    EXPECT_EQ(lib.frames[1], (std::vector<std::uint8_t>{16, 0, 32, 0, 10,  0,   40, 0,    //
                                                        48, 0, 64, 0, 10,  138, 40, 255,  //
                                                        80, 0, 96, 0, 204, 0,   40, 0}));
}
