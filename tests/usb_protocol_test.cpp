// The USB converters' wire formats byte for byte (Helios frames and commands, LaserCube samples
// and commands), the answers read defensively, the names on the command line, and a converter
// present but not accessible named with the reason.
#include <gtest/gtest.h>

#include "GridFrames.h"
#include "app/NetworkDevices.h"
#include "output/usb/HeliosProtocol.h"
#include "output/usb/HeliosStreamer.h"
#include "output/usb/LaserCubeProtocol.h"
#include "output/usb/LaserCubeStreamer.h"

using namespace lumivex;

TEST(HeliosProtocol, TheGridSpreadsOverTwelveBits) {
    const std::pair<int, int> cases[] = {{0, 0},      {1, 16},     {15, 240},  {16, 257},
                                         {128, 2056}, {254, 4079}, {255, 4095}};
    for (auto [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(helios::coordinate(model::gridX(static_cast<std::uint8_t>(in))), out);
        const auto p = helios::toPoint(
            model::fromGrid({static_cast<std::uint8_t>(in), static_cast<std::uint8_t>(in), 2}));
        EXPECT_EQ(p.x, out);
        EXPECT_EQ(p.y, 4095 - out);  // the screen's top is the converter's top
    }
}

TEST(HeliosProtocol, ColoursAreFullOrOffAndIntensityFollowsTheBeam) {
    struct Case {
        std::uint8_t colour;
        std::uint8_t r, g, b, i;
    };
    const Case cases[] = {
        {2, 255, 0, 0, 255}, {4, 0, 255, 0, 255}, {8, 0, 0, 255, 255}, {14, 255, 255, 255, 255},
        {3, 0, 0, 0, 0},     {1, 0, 0, 0, 0},     {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colour));
        const auto p = helios::toPoint(model::fromGrid({10, 20, c.colour}));
        EXPECT_EQ(p.r, c.r);
        EXPECT_EQ(p.g, c.g);
        EXPECT_EQ(p.b, c.b);
        EXPECT_EQ(p.i, c.i);
        const auto s = lasercube::toSample(model::fromGrid({10, 20, c.colour}));
        EXPECT_EQ(s.r, c.r);
        EXPECT_EQ(s.g, c.g);
        EXPECT_EQ(s.b, c.b);
    }
}

TEST(HeliosProtocol, CalibratedLevelsOnBothConvertersByteForByte) {
    // Each channel's own level, lit and unlit: the converters take the high byte. Red and blue
    // are lit on the lit point, green is not; the blank point takes every channel's off level.
    const ColourLevels levels{{0xA1B2, 0xC3D4, 0x0506}, {0x0708, 0x090A, 0x0B0C}};
    const NetPoint lit{0, 255, netcolour::kRed | netcolour::kBlue};
    const NetPoint dark{255, 0, netcolour::kBlank | netcolour::kRed};
    struct Case {
        const char* what;
        ColourLevels levels;
        std::vector<std::uint8_t> helios;     // the frame of the two points
        std::vector<std::uint8_t> laserCube;  // the two samples
    };
    const Case cases[] = {
        {"calibrated",
         levels,
         {0x00, 0x00, 0x00, 0xA1, 0x09, 0x05, 0xA1,  // intensity: the greatest channel
          0xFF, 0xFF, 0xFF, 0x07, 0x09, 0x0B, 0x0B,  //
          0x20, 0x4E, 0x02, 0x00, 0x00},
         {0xA1, 0x09, 0x05, 0, 0x00, 0x00, 0x00, 0x00,  //
          0x07, 0x09, 0x0B, 0, 0xFF, 0x0F, 0xFF, 0x0F}},
        {"uncalibrated",
         ColourLevels{},
         {0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF,  //
          0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  //
          0x20, 0x4E, 0x02, 0x00, 0x00},
         {0xFF, 0x00, 0xFF, 0, 0x00, 0x00, 0x00, 0x00,  //
          0x00, 0x00, 0x00, 0, 0xFF, 0x0F, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parts = helios::splitPass(test::pointsOf({lit, dark}), c.levels);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(helios::encodeFrame(parts[0], 20000, 0), c.helios);
        std::vector<std::uint8_t> samples;
        lasercube::appendSample(samples, lasercube::toSample(model::fromGrid(lit), c.levels));
        lasercube::appendSample(samples, lasercube::toSample(model::fromGrid(dark), c.levels));
        EXPECT_EQ(samples, c.laserCube);
    }
}

TEST(HeliosProtocol, AFrameIsItsPointsThenRateCountAndFlags) {
    // Two 12-bit coordinates share three bytes: x 0x123 and y 0xABC become 0x12, 0x3A, 0xBC, the
    // middle byte holding x's low four bits and y's high four.
    const std::vector<helios::Point> points = {{0x123, 0xABC, 1, 2, 3, 4},
                                               {4095, 0, 255, 0, 0, 255}};
    EXPECT_EQ(helios::encodeFrame(points, 30000, helios::kSingleMode),
              (std::vector<std::uint8_t>{0x12, 0x3A, 0xBC, 1, 2, 3, 4,      //
                                         0xFF, 0xF0, 0x00, 255, 0, 0, 255,  //
                                         0x30, 0x75, 0x02, 0x00, helios::kSingleMode}));
    // The rate the converter takes: 7 to 65,535 points/s.
    const std::pair<std::uint32_t, std::uint16_t> rates[] = {
        {0, 7}, {3, 7}, {7, 7}, {20000, 20000}, {65535, 65535}, {100000, 65535}};
    for (auto [asked, sent] : rates) {
        const auto f = helios::encodeFrame(points, asked, 0);
        // Two points of 7 bytes come first, so the rate sits in bytes 14 and 15, low byte first. A
        // rate out of range is clamped, not refused or wrapped.
        EXPECT_EQ(f[14] | f[15] << 8, sent) << asked;
    }
    // 4,096 points at most; the count is little-endian.
    const auto full = helios::encodeFrame(std::vector<helios::Point>(5000), 20000, 0);
    // Of the 5,000 points the last 904 are cut off without an error, so a long pass must go
    // through splitPass before it is encoded. The count 4,096 is 0x1000, hence 0x00 then 0x10.
    ASSERT_EQ(full.size(), 4096 * 7 + 5u);
    EXPECT_EQ(full[4096 * 7 + 2], 0x00);
    EXPECT_EQ(full[4096 * 7 + 3], 0x10);
}

TEST(HeliosProtocol, LongPassesAreSplitIntoFramesOfEqualSize) {
    const std::pair<std::size_t, std::vector<std::size_t>> cases[] = {
        {0, {}},
        {1, {1}},
        {4096, {4096}},
        {4097, {2049, 2048}},
        {5000, {2500, 2500}},
        {8193, {2731, 2731, 2731}},
    };
    for (const auto& [size, parts] : cases) {
        SCOPED_TRACE(size);
        std::vector<NetPoint> pass(size);
        for (std::size_t k = 0; k < size; ++k) pass[k] = {static_cast<std::uint8_t>(k % 256), 0, 2};
        const auto split = helios::splitPass(test::pointsOf(pass));
        ASSERT_EQ(split.size(), parts.size());
        std::size_t at = 0;
        for (std::size_t p = 0; p < split.size(); ++p) {
            ASSERT_EQ(split[p].size(), parts[p]);
            for (const auto& point : split[p])
                ASSERT_EQ(point.x,
                          helios::coordinate(model::gridX(static_cast<std::uint8_t>(at++ % 256))));
        }
    }
}

TEST(HeliosProtocol, AnswersAreReadOnlyWhenOfTheExpectedKind) {
    const auto status = [](std::vector<std::uint8_t> v) {
        return helios::parseStatus(v.data(), v.size());
    };
    // The first byte tells the kind of answer, 0x83 for a status, and the second the state.
    // Nothing usable gives nullopt, which a caller must keep apart from false, the answer for
    // busy.
    EXPECT_EQ(status({0x83, 1}), true);
    EXPECT_EQ(status({0x83, 0}), false);
    EXPECT_EQ(status({0x84, 1}), std::nullopt);
    EXPECT_EQ(status({0x83}), std::nullopt);
    EXPECT_EQ(helios::parseStatus(nullptr, 2), std::nullopt);
    const auto name = [](std::vector<std::uint8_t> v) {
        return helios::parseName(v.data(), v.size());
    };
    // The name ends at the first zero byte, so the 'z' behind it is ignored. An empty name or a
    // control character makes the whole answer invalid.
    EXPECT_EQ(name({0x85, 'H', 'x', ' ', '1', 0, 'z'}), "Hx 1");
    EXPECT_EQ(name({0x85, 0}), std::nullopt);
    EXPECT_EQ(name({0x85, 'a', 0x07}), std::nullopt);
    EXPECT_EQ(name({0x83, 'a'}), std::nullopt);
    std::vector<std::uint8_t> long_(40, 'n');
    long_[0] = 0x85;
    // An answer with no closing zero is cut: 39 letters follow the kind byte and 31 are kept.
    EXPECT_EQ(name(long_)->size(), 31u);
    const std::vector<std::uint8_t> fw = {0x84, 0x06, 0x01, 0, 0};
    // The version follows the kind byte with its low byte first, so 0x06, 0x01 reads as 0x106. All
    // five bytes must be there, even though the last two are zero here.
    EXPECT_EQ(helios::parseFirmware(fw.data(), fw.size()), 0x106u);
    EXPECT_EQ(helios::parseFirmware(fw.data(), 4), std::nullopt);
    EXPECT_EQ(helios::encodeCommand(helios::kShutter, 1), (std::vector<std::uint8_t>{0x02, 1}));
}

TEST(LaserCubeProtocol, SamplesAndCommandsOnTheWire) {
    std::vector<std::uint8_t> out;
    lasercube::appendSample(out, lasercube::toSample(model::fromGrid({128, 0, 12})));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 255, 255, 0, 0x08, 0x08, 0xFF, 0x0F}));
    EXPECT_EQ(lasercube::encodeSetRate(30000), (std::vector<std::uint8_t>{0x82, 0x30, 0x75, 0, 0}));
    EXPECT_EQ(lasercube::encodeSetOutput(true), (std::vector<std::uint8_t>{0x80, 1}));
    EXPECT_EQ(lasercube::encodeSetOutput(false), (std::vector<std::uint8_t>{0x80, 0}));
    EXPECT_EQ(lasercube::encodeQuery(lasercube::kGetFree), (std::vector<std::uint8_t>{0x8A}));
    std::vector<std::uint8_t> reply(64, 0);
    reply[0] = 0x8A;
    reply[2] = 0x34;
    reply[3] = 0x12;
    EXPECT_EQ(lasercube::parseReply(reply.data(), reply.size()), 0x1234u);
    EXPECT_EQ(lasercube::parseReply(reply.data(), 5), std::nullopt);
    reply[1] = 1;  // the converter refused
    EXPECT_EQ(lasercube::parseReply(reply.data(), reply.size()), std::nullopt);
}

namespace {
// A bus with converters present that cannot be opened.
class LockedBus final : public UsbBus {
public:
    // Whatever is asked for, one device is found, with its problem already filled in. That text is
    // what the converters' errors have to carry on to the operator.
    std::vector<UsbDeviceInfo> find(std::uint16_t vendor, std::uint16_t product) override {
        UsbDeviceInfo d{vendor, product, "bus 1 device 9", "SER1",
                        "no permission to open /dev/bus/usb/001/009 (install the udev rule)"};
        return {d};
    }
    std::unique_ptr<UsbDevice> open(const UsbDeviceInfo&, const std::vector<UsbInterface>&,
                                    std::string& error) override {
        error = "not reached";
        ++opens;
        return nullptr;
    }
    // Counts attempts to open, which must stay at zero: a device listed with a problem is given up
    // before the bus is asked to open it.
    int opens = 0;
};
}  // namespace

TEST(UsbConverters, OnePresentButNotAccessibleIsNamedWithTheReason) {
    LockedBus bus;
    const auto helioses = findHelioses(bus);
    ASSERT_EQ(helioses.size(), 1u);
    EXPECT_NE(helioses[0].problem.find("udev rule"), std::string::npos);
    HeliosStreamer h(bus);
    // An empty name asks for no particular converter. The error must still say which device was
    // found, here by its place on the bus.
    EXPECT_FALSE(h.open(""));
    EXPECT_NE(h.error().find("bus 1 device 9"), std::string::npos) << h.error();
    EXPECT_NE(h.error().find("no permission"), std::string::npos) << h.error();
    LaserCubeStreamer l(bus);
    EXPECT_FALSE(l.open("SER1"));
    EXPECT_NE(l.error().find("no permission"), std::string::npos) << l.error();
    EXPECT_EQ(bus.opens, 0);
    EXPECT_EQ(findLaserCubes(bus)[0].id, "SER1");
}

TEST(UsbConverters, NamesOnTheCommandLine) {
    using K = NetworkDevice::Kind;
    struct Case {
        const char* text;
        bool ok;
        K kind;
        const char* host;
        const char* display;
    };
    // A kind alone leaves the host empty, but a colon with nothing after it is refused, as are a
    // tab in the name and a name of 34 characters. In the refused rows the last three columns are
    // not compared.
    const Case cases[] = {
        {"helios", true, K::Helios, "", "Helios"},
        {"helios:Helios 12", true, K::Helios, "Helios 12", "Helios Helios 12"},
        {"lasercube", true, K::LaserCube, "", "LaserCube"},
        {"lasercube:LC-0042", true, K::LaserCube, "LC-0042", "LaserCube LC-0042"},
        {"helios:", false, K::Helios, "", ""},
        {"helios:a\tb", false, K::Helios, "", ""},
        {"lasercube:0123456789012345678901234567890123", false, K::LaserCube, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // This holds for the refused rows too: a known kind is recognised by its start, so a bad
        // name after it is left to parseNetworkDevice to reject.
        EXPECT_TRUE(namesNetworkDevice(c.text));
        std::string error;
        const auto d = parseNetworkDevice(c.text, error);
        ASSERT_EQ(d.has_value(), c.ok) << error;
        if (!c.ok) continue;
        EXPECT_EQ(d->kind, c.kind);
        EXPECT_EQ(d->host, c.host);
        EXPECT_EQ(d->displayName(), c.display);
        // The text must come back exactly as given, so that a device written out can be parsed
        // again to the same one.
        EXPECT_EQ(d->text(), c.text);
    }
    // The kind has to be whole and end at the colon or the end of the text; more letters or a mere
    // beginning do not count.
    EXPECT_FALSE(namesNetworkDevice("heliosx"));
    EXPECT_FALSE(namesNetworkDevice("laser"));
}
