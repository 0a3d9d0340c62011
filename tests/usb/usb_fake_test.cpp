// The USB converters' streams on the real libusb back end against a fake Helios and a fake
// LaserCube on umockdev's test bed: what the converter received, byte for byte, for a known
// show; no frame while the converter says it is busy; a pass longer than a frame split; Stop
// and the emergency stop sending the converter's stop; an unplug and replug during a show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "SimRig.h"
#include "app/NetworkChoice.h"
#include "app/NetworkDevices.h"
#include "app/PortSelector.h"
#include "output/OutputSettings.h"
#include "output/VirtualConverter.h"
#include "output/usb/HeliosStreamer.h"
#include "output/usb/LaserCubeStreamer.h"
#include "platform/PortRouter.h"
#include "platform/linux/LibusbBus.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixNetTransport.h"
#include "show/PointRecord.h"
#include "usb/FakeUsbDacs.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

class NoEvents final : public EventPump {
public:
    void processMessages() override {}
    void pollOperator() override {}
};

// Waits (the converter plays on its own thread, the fake on umockdev's) until done() or five
// seconds passed: a bound for failures only.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

struct Rig {
    FakeUsbBed bed;
    LibusbBus bus;
    MonotonicClock clock;
    NoEvents events;
    PosixNetTransport transport;

    std::unique_ptr<NetworkConverter> converter(const std::string& name) {
        std::string error;
        const auto device = parseNetworkDevice(name, error);
        EXPECT_TRUE(device) << error;
        auto c = makeNetworkConverter(*device, transport, clock, events, true, &bus);
        EXPECT_TRUE(c->open(device->host, device->port)) << c->error();
        return c;
    }
};

void play(NetworkConverter& c, const std::vector<NetPoint>& pass) {
    c.beginPass();
    for (const NetPoint& p : pass) c.point(p.x, p.y, p.colour);
    c.endPass();
}

// Plays the pass over and over until done() or five seconds passed.
template <class F>
bool playUntil(NetworkConverter& c, const std::vector<NetPoint>& pass, F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until) {
        play(c, pass);
        c.poll();
    }
    c.poll();
    return done();
}

// A red point at the top left, a cyan one in the middle, a blank one at the bottom right.
const std::vector<NetPoint> kShow = {{0, 0, 2}, {128, 128, 12}, {255, 255, 1}};

bool under(const std::vector<std::vector<std::uint8_t>>& commands, std::vector<std::uint8_t> first,
           std::vector<std::uint8_t> then) {
    const auto a = std::find(commands.begin(), commands.end(), first);
    return a != commands.end() && std::find(a, commands.end(), then) != commands.end();
}

#define NEED_TEST_BED()                                                                    \
    if (!FakeUsbBed::available()) {                                                        \
        std::printf("SKIPPED: not running under umockdev's preload (umockdev-wrapper)\n"); \
        GTEST_SKIP();                                                                      \
    }

}  // namespace

TEST(UsbHelios, TheFirstFrameOfAKnownShowArrivesByteForByte) {
    NEED_TEST_BED();
    Rig rig;
    FakeHelios dac("Helios 4711");
    rig.bed.plug(dac);
    auto c = rig.converter("helios");
    c->setPointRate(3000);  // 30,000 points/s
    play(*c, kShow);
    ASSERT_TRUE(eventually([&] { return !dac.frames().empty(); }));
    const std::vector<std::uint8_t> want = {
        0x00, 0x0F, 0xFF, 255, 0,   0,   255,  // X 0, Y 4095: red
        0x80, 0x87, 0xF7, 0,   255, 255, 255,  // X 2056, Y 2039: green and blue
        0xFF, 0xF0, 0x00, 0,   0,   0,   0,    // X 4095, Y 0: blank
        0x30, 0x75,                            // 30,000 points/s
        0x03, 0x00,                            // 3 points
        0x00,                                  // after the frame playing, repeated
    };
    EXPECT_EQ(dac.frames()[0].bytes, want);
    // The shutter opened before it; the converter told its name.
    EXPECT_TRUE(under(dac.commands(), {0x05, 0}, {0x02, 1}));
    EXPECT_EQ(c->name(), "Helios");
}

TEST(UsbHelios, NoFrameIsWrittenWhileTheDacSaysItIsBusy) {
    NEED_TEST_BED();
    Rig rig;
    FakeHelios dac("Helios 1");
    rig.bed.plug(dac);
    auto c = rig.converter("helios:Helios 1");
    dac.holdBusy(true);
    play(*c, kShow);
    // It asks, and is told busy, again and again: nothing is written meanwhile.
    ASSERT_TRUE(eventually([&] { return dac.statusAnswered() >= 20; }));
    EXPECT_TRUE(dac.frames().empty());
    dac.holdBusy(false);
    ASSERT_TRUE(eventually([&] { return dac.frames().size() == 1; }));
    // Passes of 300 points at 30,000 points/s: each waits for the room the one before left.
    c->setPointRate(3000);
    std::vector<NetPoint> pass(300);
    for (int k = 0; k < 20; ++k) {
        for (auto& p : pass) p = {static_cast<std::uint8_t>(k), 7, 2};
        play(*c, pass);
    }
    ASSERT_TRUE(eventually([&] { return dac.frames().size() >= 20; }));
    EXPECT_EQ(dac.framesWhileBusy(), 0);
    const auto frames = dac.frames();
    for (std::size_t k = 1; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].rate, 30000);
        EXPECT_EQ(frames[k].count, 300);
    }
}

TEST(UsbHelios, AHeliosThatAlwaysAnswersBusyIsSaidToTakeNoFramesNotToPlay) {
    NEED_TEST_BED();
    Rig rig;
    FakeHelios dac("Helios 2");
    rig.bed.plug(dac);
    auto c = rig.converter("helios:Helios 2");
    c->setPaces(false);  // the passes keep coming without waiting for room, as an output's do
    dac.holdBusy(true);
    bool playedWhileBusy = false;
    const auto offerUntil = [&](auto done) {
        return eventually([&] {
            play(*c, kShow);
            c->poll();
            return done();
        });
    };
    EXPECT_TRUE(offerUntil([&] {
        playedWhileBusy |= c->status().state == FramePlayer::State::Playing;
        return c->status().state == FramePlayer::State::NoFrames;
    }));
    EXPECT_FALSE(playedWhileBusy);
    EXPECT_TRUE(dac.frames().empty());
    // Once it takes frames it plays.
    dac.holdBusy(false);
    EXPECT_TRUE(offerUntil([&] { return c->status().state == FramePlayer::State::Playing; }));
    EXPECT_FALSE(dac.frames().empty());
}

TEST(UsbHelios, APassLongerThanAFrameIsPlayedAsFramesInTurn) {
    NEED_TEST_BED();
    Rig rig;
    FakeHelios dac("Helios 2");
    rig.bed.plug(dac);
    auto c = rig.converter("helios");
    c->setPointRate(3000);
    std::vector<NetPoint> pass(5000);
    for (std::size_t k = 0; k < pass.size(); ++k)
        pass[k] = {static_cast<std::uint8_t>(k * 255 / 4999), 0, 2};
    play(*c, pass);
    // Two frames of 2,500 points, then (no new pass) the two again in turn.
    ASSERT_TRUE(eventually([&] { return dac.frames().size() >= 3; }));
    const auto frames = dac.frames();
    ASSERT_EQ(frames[0].count, 2500);
    ASSERT_EQ(frames[1].count, 2500);
    EXPECT_EQ(frames[0].bytes[0], 0x00);                                        // point 0: x 0
    EXPECT_EQ(frames[1].bytes[0], helios::coordinate(model::gridX(127)) >> 4);  // point 2500: x 127
    EXPECT_EQ(frames[1].bytes[2499 * 7], 0xFF);                                 // point 4999: x 255
    EXPECT_EQ(frames[2].bytes, frames[0].bytes);
}

TEST(UsbHelios, StopAndTheEmergencyStopSendTheStopAndCloseTheShutter) {
    NEED_TEST_BED();
    struct Case {
        const char* what;
        void (*stop)(NetworkConverter&);
    };
    const Case cases[] = {
        {"Stop, BLACKOUT (park)", [](NetworkConverter& c) { c.park(); }},
        {"the emergency stop", [](NetworkConverter& c) { c.emergencyPark(); }},
    };
    Rig rig;
    FakeHelios dac("Helios 3");
    rig.bed.plug(dac);
    auto c = rig.converter("helios");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::size_t before = dac.frames().size();
        ASSERT_TRUE(playUntil(*c, kShow, [&] { return dac.frames().size() > before; }));
        const std::size_t sent = dac.commands().size();
        k.stop(*c);
        ASSERT_TRUE(eventually([&] {
            const auto all = dac.commands();
            const std::vector<std::vector<std::uint8_t>> since(all.begin() + sent, all.end());
            return under(since, {0x01, 0}, {0x02, 0});
        }));
    }
    // Exit: the converter put away stops the converter too.
    const std::size_t played = dac.frames().size();
    ASSERT_TRUE(playUntil(*c, kShow, [&] { return dac.frames().size() > played; }));
    c.reset();
    const auto commands = dac.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], (std::vector<std::uint8_t>{0x01, 0}));
    EXPECT_EQ(commands.back(), (std::vector<std::uint8_t>{0x02, 0}));
}

TEST(UsbHelios, AnUnpluggedDacIsShownLostAndPlaysAgainWhenPluggedIn) {
    NEED_TEST_BED();
    Rig rig;
    FakeHelios dac("Helios 5");
    rig.bed.plug(dac);
    auto c = rig.converter("helios:Helios 5");
    ASSERT_TRUE(playUntil(*c, kShow, [&] { return !dac.frames().empty(); }));
    rig.bed.unplug(dac);
    ASSERT_TRUE(playUntil(*c, kShow, [&] { return c->failed(); }));
    EXPECT_NE(c->status().why.find("unplugged"), std::string::npos) << c->status().why;
    const std::size_t before = dac.frames().size();
    rig.bed.plug(dac);
    ASSERT_TRUE(playUntil(*c, kShow, [&] {
        return !c->failed() && c->status().state == FramePlayer::State::Playing &&
               dac.frames().size() > before;
    }));
    EXPECT_EQ(c->status().reconnects, 1u);
}

TEST(UsbHelios, EveryHeliosIsListedByItsName) {
    NEED_TEST_BED();
    Rig rig;
    FakeHelios a("Helios A"), b("Helios B");
    rig.bed.plug(a);
    rig.bed.plug(b);
    auto found = findHelioses(rig.bus);
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end(),
              [](const UsbDacFound& x, const UsbDacFound& y) { return x.id < y.id; });
    EXPECT_EQ(found[0].id, "Helios A");
    EXPECT_EQ(found[1].id, "Helios B");
    EXPECT_TRUE(found[0].problem.empty()) << found[0].problem;
    // Named on the command line, the one named is the one that plays, whichever the bus lists
    // first.
    const std::pair<FakeHelios*, FakeHelios*> cases[] = {{&a, &b}, {&b, &a}};
    for (auto [named, other] : cases) {
        const std::string name = named == &a ? "Helios A" : "Helios B";
        SCOPED_TRACE(name);
        const std::size_t before = named->frames().size(), otherBefore = other->frames().size();
        auto c = rig.converter("helios:" + name);
        play(*c, kShow);
        ASSERT_TRUE(eventually([&] { return named->frames().size() > before; }));
        EXPECT_EQ(other->frames().size(), otherBefore);
    }
}

TEST(UsbLaserCube, TheShowKeepsTheRingBufferFedAndStopDisablesTheOutput) {
    NEED_TEST_BED();
    Rig rig;
    FakeLaserCube dac("LC-0042", 4000);
    rig.bed.plug(dac);
    ASSERT_EQ(findLaserCubes(rig.bus).size(), 1u);
    EXPECT_EQ(findLaserCubes(rig.bus)[0].id, "LC-0042");
    auto c = rig.converter("lasercube:LC-0042");
    c->setPointRate(2000);  // 20,000 points/s
    ASSERT_TRUE(playUntil(*c, kShow, [&] { return dac.samples().size() >= 8 * 600; }));
    const std::vector<std::uint8_t> want = {
        255, 0,   0,   0, 0x00, 0x00, 0xFF, 0x0F,  // red, X 0, Y 4095
        0,   255, 255, 0, 0x08, 0x08, 0xF7, 0x07,  // green and blue, X 2056, Y 2039
        0,   0,   0,   0, 0xFF, 0x0F, 0x00, 0x00,  // blank, X 4095, Y 0
    };
    const auto samples = dac.samples();
    ASSERT_GE(samples.size(), want.size() * 2);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), samples.begin()));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), samples.begin() + want.size()));
    EXPECT_EQ(dac.rate(), 20000u);
    EXPECT_TRUE(dac.outputEnabled());
    EXPECT_EQ(dac.overflows(), 0);
    EXPECT_TRUE(under(dac.commands(), {0x82, 0x20, 0x4E, 0, 0}, {0x80, 1}));
    c->park();
    // The output disabled, then the ring buffer emptied.
    EXPECT_TRUE(eventually([&] { return under(dac.commands(), {0x80, 0}, {0x8D, 0}); }));
    EXPECT_FALSE(dac.outputEnabled());
}

TEST(UsbConverters, ACalibratedOutputArrivesByteForByte) {
    // The levels (on: red 204, green 138, blue 0 after the power limit of 80 %; off: red 10,
    // green 0, blue 40) and a colour shift of one point: the red point shows cyan's colours,
    // the cyan one the blank's, the blank one red's.
    NEED_TEST_BED();
    ColourCalibration cal;
    cal.channels = {{{100, 0, 10}, {50, 20, 0}, {0, 0, 40}}};
    cal.powerLimit = 80;
    cal.shift = 1;
    Rig rig;
    FakeHelios helios("Helios 77");
    FakeLaserCube cube("LC-77", 4000);
    rig.bed.plug(helios);
    rig.bed.plug(cube);
    auto h = rig.converter("helios");
    h->setCalibration(cal);
    h->setPointRate(3000);
    play(*h, kShow);
    ASSERT_TRUE(eventually([&] { return !helios.frames().empty(); }));
    EXPECT_EQ(helios.frames()[0].bytes,
              (std::vector<std::uint8_t>{0x00, 0x0F, 0xFF, 10,   138, 0,  138,  // green and blue
                                         0x80, 0x87, 0xF7, 10,   0,   40, 40,   // blank
                                         0xFF, 0xF0, 0x00, 204,  0,   40, 204,  // red
                                         0x30, 0x75, 0x03, 0x00, 0x00}));
    auto c = rig.converter("lasercube:LC-77");
    c->setCalibration(cal);
    c->setPointRate(2000);
    ASSERT_TRUE(playUntil(*c, kShow, [&] { return cube.samples().size() >= 8 * 3; }));
    const std::vector<std::uint8_t> want = {
        10,  138, 0,  0, 0x00, 0x00, 0xFF, 0x0F,  // green and blue, X 0, Y 4095
        10,  0,   40, 0, 0x08, 0x08, 0xF7, 0x07,  // blank, X 2056, Y 2039
        204, 0,   40, 0, 0xFF, 0x0F, 0x00, 0x00,  // red, X 4095, Y 0
    };
    const auto samples = cube.samples();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), samples.begin()));
}

TEST(UsbLaserCube, AnUnpluggedLaserCubeIsShownLostAndPlaysAgainWhenPluggedIn) {
    NEED_TEST_BED();
    Rig rig;
    FakeLaserCube dac("LC-7", 4000);
    rig.bed.plug(dac);
    auto c = rig.converter("lasercube");
    ASSERT_TRUE(playUntil(*c, kShow, [&] { return !dac.samples().empty(); }));
    rig.bed.unplug(dac);
    ASSERT_TRUE(playUntil(*c, kShow, [&] { return c->failed(); }));
    EXPECT_NE(c->status().why.find("unplugged"), std::string::npos) << c->status().why;
    const std::size_t before = dac.samples().size();
    rig.bed.plug(dac);
    ASSERT_TRUE(
        playUntil(*c, kShow, [&] { return !c->failed() && dac.samples().size() > before; }));
}

namespace {
// A picture with a blank move and two lit points.
const std::string kPicture =
    encodeRecord(1, 10, 20) + encodeRecord(2, 200, 40) + encodeRecord(12, 30, 250);
}  // namespace

TEST(UsbChoice, ThePortMenuOffersTheHeliosByNameAndTheShowPlaysOnItUntilStop) {
    NEED_TEST_BED();
    FakeUsbBed bed;
    FakeHelios dac("Helios A");
    bed.plug(dac);
    LibusbBus bus;
    SimRig rig;
    rig.loadShow({kPicture}, 2000, 2);
    VirtualConverter virtualConverter;
    PortRouter router;
    PortSelector ports(router, virtualConverter, {}, rig.dialogs, rig.form().Panel8, "virtual");
    rig.app->converters.onPortBaseChanged = [&](int32_t base) { ports.select(base); };
    PosixNetTransport transport;
    NetworkChoice choice(*rig.app, ports, transport, true);
    choice.threaded = false;
    choice.usb = &bus;

    rig.dialogs.queueText(std::string("helios:Helios A - as offered"));
    rig.form().NetworkConverter1.click();
    ASSERT_NE(rig.app->converters.network(), nullptr) << rig.dialogs.messages.size();
    const auto& offers = rig.dialogs.lastChoices;
    EXPECT_TRUE(std::any_of(offers.begin(), offers.end(), [](const std::string& o) {
        return o.rfind("helios:Helios A - Helios Helios A (bus 1 device ", 0) == 0;
    }));
    EXPECT_EQ(rig.form().Panel8.caption(), "Helios Helios A");
    ASSERT_TRUE(choice.remembered());
    EXPECT_EQ(choice.remembered()->text(), "helios:Helios A");

    // The show plays on it; Stop sends its stop and closes its shutter.
    rig.startAndStopAfter(300);
    EXPECT_FALSE(dac.frames().empty());
    const auto commands = dac.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2], (std::vector<std::uint8_t>{0x01, 0}));
    EXPECT_EQ(commands.back(), (std::vector<std::uint8_t>{0x02, 0}));
}
