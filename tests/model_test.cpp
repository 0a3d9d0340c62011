// The full-resolution point and the frame: the show's grid on the point and back, exact for every
// grid point; the colour levels of a 16-bit channel; and what each frame converter puts on its
// wire for a point of full resolution (the edges of the deflection, a colour of 16 bits, a
// blanked point), byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "model/Grid.h"
#include "output/VirtualFrameStream.h"
#include "output/net/ColourLevels.h"
#include "output/net/EtherDreamProtocol.h"
#include "output/net/IdnProtocol.h"
#include "output/usb/HeliosProtocol.h"
#include "output/usb/LaserCubeProtocol.h"

using namespace lumivex;
using Bytes = std::vector<std::uint8_t>;

TEST(ModelGrid, EveryGridPointMapsOntoThePointAndBackExactly) {
    // All 256 × 256 positions with every one of the 256 colour codes (the virtual converter
    // reports the whole code; the EasyLase reads bit 16): the point is the deflection and the
    // channels the converters got from the grid point before, and the grid point comes back.
    long wrong = 0;
    std::string first;
    const auto fault = [&](int x, int y, int code, const char* what) {
        if (wrong++ == 0)
            first = std::string(what) + " at x " + std::to_string(x) + ", y " + std::to_string(y) +
                    ", code " + std::to_string(code);
    };
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y)
            for (int code = 0; code < 256; ++code) {
                const model::GridPoint g{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                         static_cast<std::uint8_t>(code)};
                const model::Point p = model::fromGrid(g);
                if (p.x != 257 * x - 32768) fault(x, y, code, "x");
                if (p.y != 257 * (255 - y) - 32768) fault(x, y, code, "y");
                if (p.r != ((code & 2) ? 65535 : 0) || p.g != ((code & 4) ? 65535 : 0) ||
                    p.b != ((code & 8) ? 65535 : 0))
                    fault(x, y, code, "channels");
                if (p.blank != ((code & 1) != 0) || p.gridFlags != (code & 0xF0))
                    fault(x, y, code, "blank or flags");
                if (model::isLit(p) != model::isLit(g.colour)) fault(x, y, code, "lit");
                if (!(model::toGrid(p) == g)) fault(x, y, code, "back");
            }
    EXPECT_EQ(wrong, 0) << "first: " << first;
}

TEST(ModelGrid, APointBetweenGridPositionsGoesToTheNearest) {
    struct Case {
        model::Point p;
        model::GridPoint g;
    };
    const Case cases[] = {
        {{-32768, 32767, 0, 0, 0, false, 0}, {0, 0, 0}},
        {{32767, -32768, 0, 0, 0, false, 0}, {255, 255, 0}},
        {{-32768 + 128, 32767 - 128, 0, 0, 0, false, 0}, {0, 0, 0}},  // 128/257: still 0
        {{-32768 + 129, 32767 - 129, 0, 0, 0, false, 0}, {1, 1, 0}},  // 129/257: 1
        {{0, -1, 0, 0, 0, false, 0}, {128, 128, 0}},
        // A channel's bit from half its range up; blank and flags as they are.
        {{0, 0, 32767, 32768, 65535, false, 0}, {128, 127, 4 | 8}},
        {{0, 0, 0x1234, 0, 0, true, 0x30}, {128, 127, 0x30 | 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + ", " + std::to_string(c.p.y));
        EXPECT_EQ(model::toGrid(c.p), c.g);
    }
}

TEST(ColourLevels, ASixteenBitChannelLiesBetweenOffAndOnRoundedHalfToEven) {
    struct Case {
        std::uint16_t off, on, value, want;
    };
    const Case cases[] = {
        {0, 65535, 0x1234, 0x1234},   // uncalibrated: the channel itself
        {0, 65535, 0, 0},             //
        {0, 65535, 65535, 65535},     //
        {1800, 41394, 0, 1800},       // the grid's dark and full channels: off and on exactly
        {1800, 41394, 65535, 41394},  //
        {0x0708, 0xA1B2, 0x1234, 0x1207},
        {51400, 6554, 32768, 28977},  // off above on (a high blank level): downwards
        {51400, 6554, 32767, 28977},
        {0x090A, 0xC3D4, 0x00FF, 0x09C4},
        {0x0B0C, 0x0506, 0x8001, 0x0809},
        {0, 100, 1000, 2},  // 1.53: up
        {100, 0, 1000, 98},
        {0, 100, 327, 0},  // 0.499: down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.off) + " " + std::to_string(c.on) + " " +
                     std::to_string(c.value));
        EXPECT_EQ(scaledLevel(c.off, c.on, c.value), c.want);
    }
    // Every value, uncalibrated, is itself.
    for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(scaledLevel(0, 65535, static_cast<std::uint16_t>(v)), v);
}

namespace {

// The edges of the deflection, a colour of 16 bits and a blanked point.
const std::vector<model::Point> kFullResolution = {
    {-32768, 32767, 0x1234, 0xFFFF, 0x0000, false, 0},
    {32767, -32768, 0x0000, 0x00FF, 0x8001, false, 0},
    {0, -1, 0xFFFF, 0xFFFF, 0xFFFF, true, 0},
};
const ColourLevels kCalibrated{{0xA1B2, 0xC3D4, 0x0506}, {0x0708, 0x090A, 0x0B0C}};

Bytes etherDreamWire(const ColourLevels& levels) {
    Bytes out;
    for (const model::Point& p : kFullResolution) {
        Bytes one(etherdream::kPointSize);
        etherdream::encodePoint(etherdream::toDacPoint(p, levels), one.data());
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// The samples at the end of the frame's one datagram.
Bytes idnWire(const ColourLevels& levels) {
    std::vector<idn::Sample> samples;
    for (const model::Point& p : kFullResolution) samples.push_back(idn::toSample(p, levels));
    std::uint16_t sequence = 0;
    const auto datagrams = idn::encodeFrame(samples, idn::FrameParams{}, sequence);
    if (datagrams.size() != 1) return {};
    const Bytes& d = datagrams[0];
    return Bytes(d.end() - static_cast<long>(samples.size() * idn::kSampleSize), d.end());
}

}  // namespace

TEST(FullResolution, TheEtherDreamTakesThePointAsItIs) {
    // Control, X, Y, red, green, blue, intensity (the greatest channel), u1, u2: 16 bits each,
    // little-endian.
    EXPECT_EQ(
        etherDreamWire(ColourLevels{}),
        (Bytes{0,    0,    0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12, 0xFF, 0xFF, 0,    0,    0xFF, 0xFF,
               0,    0,    0,    0,    0,    0,    0xFF, 0x7F, 0x00, 0x80, 0,    0,    0xFF, 0x00,
               0x01, 0x80, 0x01, 0x80, 0,    0,    0,    0,    0,    0,    0x00, 0x00, 0xFF, 0xFF,
               0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0}));
    // Calibrated: each channel between its off and on level; the blanked point at the off levels.
    EXPECT_EQ(
        etherDreamWire(kCalibrated),
        (Bytes{0,    0,    0x00, 0x80, 0xFF, 0x7F, 0x07, 0x12, 0xD4, 0xC3, 0x0C, 0x0B, 0xD4, 0xC3,
               0,    0,    0,    0,    0,    0,    0xFF, 0x7F, 0x00, 0x80, 0x08, 0x07, 0xC4, 0x09,
               0x09, 0x08, 0xC4, 0x09, 0,    0,    0,    0,    0,    0,    0x00, 0x00, 0xFF, 0xFF,
               0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0C, 0x0B, 0,    0,    0,    0}));
}

TEST(FullResolution, IdnTakesTheDeflectionAsItIsAndEachColoursHighByte) {
    // X, Y (16 bits, big-endian), red, green, blue.
    EXPECT_EQ(idnWire(ColourLevels{}), (Bytes{0x80, 0x00, 0x7F, 0xFF, 0x12, 0xFF, 0x00,  //
                                              0x7F, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80,  //
                                              0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00}));
    EXPECT_EQ(idnWire(kCalibrated), (Bytes{0x80, 0x00, 0x7F, 0xFF, 0x12, 0xC3, 0x0B,  //
                                           0x7F, 0xFF, 0x80, 0x00, 0x07, 0x09, 0x08,  //
                                           0x00, 0x00, 0xFF, 0xFF, 0x07, 0x09, 0x0B}));
}

TEST(FullResolution, TheTwelveBitConvertersTakeTheHighTwelveBits) {
    // −32768 → 0, 32767 → 4095, 0 → 2048, −1 → 2047; each colour's high byte.
    std::vector<helios::Point> points;
    for (const model::Point& p : kFullResolution) points.push_back(helios::toPoint(p));
    EXPECT_EQ(helios::encodeFrame(points, 20000, 0),
              (Bytes{0x00, 0x0F, 0xFF, 0x12, 0xFF, 0x00, 0xFF,  //
                     0xFF, 0xF0, 0x00, 0x00, 0x00, 0x80, 0x80,  //
                     0x80, 0x07, 0xFF, 0x00, 0x00, 0x00, 0x00,  //
                     0x20, 0x4E, 0x03, 0x00, 0x00}));
    Bytes samples;
    for (const model::Point& p : kFullResolution)
        lasercube::appendSample(samples, lasercube::toSample(p));
    EXPECT_EQ(samples, (Bytes{0x12, 0xFF, 0x00, 0, 0x00, 0x00, 0xFF, 0x0F,  //
                              0x00, 0x00, 0x80, 0, 0xFF, 0x0F, 0x00, 0x00,  //
                              0x00, 0x00, 0x00, 0, 0x00, 0x08, 0xFF, 0x07}));
    // The grid's positions come out where the converters had them: 16·v + v/16, upwards.
    for (int v = 0; v < 256; ++v) {
        const auto g = static_cast<std::uint8_t>(v);
        ASSERT_EQ(helios::coordinate(model::gridX(g)), 16 * v + v / 16) << v;
        ASSERT_EQ(helios::coordinate(model::gridY(g)), 16 * (255 - v) + (255 - v) / 16) << v;
    }
}

TEST(FullResolution, TheVirtualConverterTellsItsFramesOnTheGrid) {
    VirtualFrameStream stream;
    std::vector<std::vector<NetPoint>> told;
    stream.onFrame = [&](const std::vector<NetPoint>& f, std::uint32_t) { told.push_back(f); };
    ASSERT_TRUE(stream.open("virtual", 0));
    std::vector<model::Point> points = kFullResolution;
    points.push_back(model::fromGrid({7, 9, 0x12}));  // a grid point keeps every bit of its code
    ASSERT_TRUE(stream.submit(model::Frame{points, 20000, -1}));
    ASSERT_TRUE(stream.poll(0));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
              (std::vector<NetPoint>{{0, 0, 4}, {255, 255, 8}, {128, 128, 15}, {7, 9, 0x12}}));
}
