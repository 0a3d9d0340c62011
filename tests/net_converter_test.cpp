// The network converters behind the converter interface: the output engine's passes reach an
// emulated Ether Dream and IDN projector on the loopback interface point for point, Stop stops
// them, and a converter that fails leaves the program running on the port's converter.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "GridFrames.h"
#include "SimRig.h"
#include "app/NetworkChoice.h"
#include "app/NetworkDevices.h"
#include "app/PortSelector.h"
#include "net/EtherDreamEmulator.h"
#include "net/IdnReceiver.h"
#include "net/Loopback.h"
#include "output/FramePlayer.h"
#include "output/NetStream.h"
#include "output/ShowClock.h"
#include "output/VirtualConverter.h"
#include "output/net/EtherDreamProtocol.h"
#include "output/net/EtherDreamStreamer.h"
#include "output/net/IdnProtocol.h"
#include "output/net/LastWord.h"
#include "platform/PortRouter.h"
#include "platform/linux/PosixNetTransport.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

// Waits (for real: the emulators run on their own threads) until done() or two seconds passed.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// A picture with a blank move and two lit points; with "Blank rep." 2 the blank point is
// written 1 + 3 times.
const std::string kPicture =
    encodeRecord(1, 10, 20) + encodeRecord(2, 200, 40) + encodeRecord(12, 30, 250);

std::vector<NetPoint> expectedPass() {
    std::vector<NetPoint> pass(4, NetPoint{10, 20, 1});
    pass.push_back({200, 40, 2});
    pass.push_back({30, 250, 12});
    return pass;
}

// Whether got is the pass over and over (the converters play the last pass again until the
// next comes), cut anywhere after the first whole pass.
::testing::AssertionResult repeatsThePass(const std::vector<NetPoint>& got,
                                          const std::vector<NetPoint>& pass) {
    if (got.size() < pass.size())
        return ::testing::AssertionFailure() << "only " << got.size() << " points arrived";
    for (size_t i = 0; i < got.size(); ++i) {
        const NetPoint& want = pass[i % pass.size()];
        if (!(got[i] == want))
            return ::testing::AssertionFailure()
                   << "point " << i << " is " << int(got[i].x) << "," << int(got[i].y) << " colour "
                   << int(got[i].colour) << ", the pass has " << int(want.x) << "," << int(want.y)
                   << " colour " << int(want.colour);
    }
    return ::testing::AssertionSuccess();
}

// Whether got is the produced passes in their order, each sent once or more (the converters
// play the last pass again until the next comes), none left out, cut anywhere after the first.
::testing::AssertionResult followsThePasses(const std::vector<NetPoint>& got,
                                            std::vector<std::vector<NetPoint>> passes) {
    // A pass equal to the one before cannot be told from a repetition.
    passes.erase(std::unique(passes.begin(), passes.end()), passes.end());
    if (passes.size() < 3)
        return ::testing::AssertionFailure() << "fewer than three different passes";
    const size_t n = passes[0].size();
    size_t k = 0;
    for (size_t at = 0; at < got.size(); at += n) {
        const std::vector<NetPoint> chunk(
            got.begin() + static_cast<long>(at),
            got.begin() + static_cast<long>(std::min(got.size(), at + n)));
        auto same = [&](const std::vector<NetPoint>& pass) {
            return std::equal(chunk.begin(), chunk.end(), pass.begin());
        };
        if (same(passes[k])) continue;
        if (k + 1 < passes.size() && same(passes[k + 1])) {
            ++k;
            continue;
        }
        return ::testing::AssertionFailure()
               << "the points from " << at << " on are neither pass " << k << " nor the next one";
    }
    // At Stop, the pass being produced (never handed over), the one in the player's mailbox, the
    // one waiting behind the one playing and the rest of the one playing may not have been sent;
    // and a pass that arrives cut counts for none.
    if (k + 5 < passes.size())
        return ::testing::AssertionFailure()
               << "only " << k + 1 << " of " << passes.size() << " passes arrived";
    return ::testing::AssertionSuccess();
}

struct NetRig : SimRig {
    PosixNetTransport transport;
    NetRig() { loadShow({kPicture}, 2000, 2); }
    NetworkConverter& use(const std::string& name) {
        std::string error;
        auto device = parseNetworkDevice(name, error);
        EXPECT_TRUE(device) << error;
        auto converter = makeNetworkConverter(*device, transport, clock, events, false);
        EXPECT_TRUE(converter->open(device->host, device->port)) << converter->error();
        NetworkConverter& c = *converter;
        app->converters.useNetwork(std::move(converter));
        return c;
    }
    // Plays the picture rotating (so that passes differ) on the named converter for 200 ms (the
    // first passes fill the converter's buffer at once, with hardly any rotation between them) and
    // returns the passes the engine handed it.
    // With a show clock, the passes are stamped with it (in step).
    std::vector<std::vector<NetPoint>> playRotating(const std::string& name,
                                                    std::shared_ptr<ShowClock> clock = nullptr) {
        form().cb3.setChecked(true);
        form().sb6.setPosition(1);
        std::vector<std::vector<NetPoint>> passes;
        NetworkConverter& converter = use(name);
        const bool inStep = clock != nullptr;
        converter.setShowClock(std::move(clock));
        passStartUs.clear();
        converter.onPoint = [&](const NetPoint& p) {
            if (state().running != 1) return;  // after a Stop: never handed over
            if (passes.empty() || passes.back().size() == expectedPass().size()) {
                passes.emplace_back();
                if (inStep) passStartUs.push_back(converter.player().nowUs());
            }
            passes.back().push_back(p);
        };
        startAndStopAfter(200);
        return passes;
    }
    std::vector<std::int64_t> passStartUs;  // in step: when each pass began to be drawn
};

// The DAC's point back in the program's terms: the mapping is checked by the comparison.
NetPoint fromDac(const etherdream::DacPoint& p) {
    NetPoint n;
    n.x = static_cast<uint8_t>((p.x + 32768) / 257);
    n.y = static_cast<uint8_t>(255 - (p.y + 32768) / 257);
    n.colour =
        p.r || p.g || p.b ? static_cast<uint8_t>((p.r ? 2 : 0) | (p.g ? 4 : 0) | (p.b ? 8 : 0)) : 1;
    EXPECT_EQ(etherdream::toDacPoint(model::fromGrid(n)).x, p.x);
    EXPECT_EQ(etherdream::toDacPoint(model::fromGrid(n)).y, p.y);
    return n;
}

NetPoint fromSample(const idn::Sample& s) {
    NetPoint n;
    n.x = static_cast<uint8_t>((s.x + 32768) / 257);
    n.y = static_cast<uint8_t>(255 - (s.y + 32768) / 257);
    n.colour =
        s.r || s.g || s.b ? static_cast<uint8_t>((s.r ? 2 : 0) | (s.g ? 4 : 0) | (s.b ? 8 : 0)) : 1;
    return n;
}

}  // namespace

TEST(NetworkDevice, NamesParseWithTheirDefaultPorts) {
    struct Case {
        const char* text;
        bool ok;
        NetworkDevice::Kind kind;
        const char* host;
        int port;
    };
    using K = NetworkDevice::Kind;
    const Case cases[] = {
        {"etherdream:10.0.0.5", true, K::EtherDream, "10.0.0.5", 7765},
        {"etherdream:10.0.0.5:7000", true, K::EtherDream, "10.0.0.5", 7000},
        {"idn:projector.local", true, K::Idn, "projector.local", 7255},
        {"idn:[::1]:9000", true, K::Idn, "::1", 9000},
        {"idn:fe80::1", true, K::Idn, "fe80::1", 7255},
        {"etherdream:", false, K::EtherDream, "", 0},
        {"etherdream:host:", false, K::EtherDream, "", 0},
        {"etherdream:host:0", false, K::EtherDream, "", 0},
        {"etherdream:host:65536", false, K::EtherDream, "", 0},
        {"etherdream:host:12x", false, K::EtherDream, "", 0},
        {"idn:[::1", false, K::Idn, "", 0},
        {"idn:[::1]x", false, K::Idn, "", 0},
        {"idn:a b", false, K::Idn, "", 0},
        // A bracket in a host would not survive being written out: "[x[::1]:7000]:7255".
        {"idn:x[::1]:7000", false, K::Idn, "", 0},
        {"etherdream:a]b::", false, K::EtherDream, "", 0},
        {"ppdev", false, K::Idn, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto d = parseNetworkDevice(c.text, error);
        ASSERT_EQ(d.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(d->kind, c.kind);
        EXPECT_EQ(d->host, c.host);
        EXPECT_EQ(d->port, c.port);
        // The name written back names the same device.
        const auto again = parseNetworkDevice(d->text(), error);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->host, d->host);
        EXPECT_EQ(again->port, d->port);
    }
}

TEST(NetworkDevice, TheChoiceIsRememberedBesideTheSettings) {
    SimRig rig;
    std::string error;
    rememberDevice(rig.files, "/work", parseNetworkDevice("idn:[::1]:9000", error));
    const auto d = readRememberedDevice(rig.files, "/work");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text(), "idn:[::1]:9000");
    // An Ether Dream with its MAC address: the address is then a hint.
    NetworkDevice dac{NetworkDevice::Kind::EtherDream, "10.0.0.5", 7765, "02:00:5e:10:20:30", {}};
    rememberDevice(rig.files, "/work", dac);
    ASSERT_TRUE(readRememberedDevice(rig.files, "/work"));
    EXPECT_EQ(readRememberedDevice(rig.files, "/work")->mac, "02:00:5e:10:20:30");
    rig.files.files["/work/3.1-network.dat"] = "etherdream:10.0.0.5:7765\r\nmac=02:00:5e:10:20\r\n";
    EXPECT_EQ(readRememberedDevice(rig.files, "/work")->mac, "");  // not a MAC address: not taken
    // An IDN unit with its unit ID, likewise.
    NetworkDevice unit{NetworkDevice::Kind::Idn, "10.0.0.6", 7255, {}, "01-02005e405061"};
    rememberDevice(rig.files, "/work", unit);
    EXPECT_EQ(readRememberedDevice(rig.files, "/work")->unit, "01-02005e405061");
    for (const char* bad : {"unit=01-02005e40506", "unit=0102005e405061", "unit=01-zz", "unit="}) {
        rig.files.files["/work/3.1-network.dat"] = std::string("idn:10.0.0.6\r\n") + bad + "\r\n";
        EXPECT_EQ(readRememberedDevice(rig.files, "/work")->unit, "") << bad;
    }
    rememberDevice(rig.files, "/work", std::nullopt);
    EXPECT_FALSE(readRememberedDevice(rig.files, "/work"));
}

TEST(NetworkConverterEtherDream, TheDacReceivesTheEnginesPassesAndStopsOnStop) {
    EtherDreamEmulator dac;
    NetRig rig;
    std::vector<NetPoint> produced;
    NetworkConverter& c = rig.use("etherdream:127.0.0.1:" + std::to_string(dac.port()));
    // A Stop that comes while a point waits for its events still writes that point (the pass
    // notices the Stop at its next point); such a pass is never handed over.
    c.onPoint = [&](const NetPoint& p) {
        if (rig.state().running == 1) produced.push_back(p);
    };
    rig.startAndStopAfter(30);
    EXPECT_TRUE(repeatsThePass(produced, expectedPass()));
    // Every point the DAC received (it takes the stop after all of them) is one the engine
    // produced, in order.
    ASSERT_TRUE(eventually([&] { return dac.status().playback == etherdream::Playback::Idle; }));
    std::vector<NetPoint> received;
    for (const auto& p : dac.received()) received.push_back(fromDac(p));
    EXPECT_TRUE(repeatsThePass(received, expectedPass()));
    EXPECT_EQ(dac.beginRates().front(), 20000u);  // "PPS" 2000 x 10
    // Stop leaves the DAC stopped, with no message.
    EXPECT_TRUE(eventually([&] { return dac.status().playback == etherdream::Playback::Idle; }));
    EXPECT_TRUE(rig.dialogs.messages.empty());
    EXPECT_TRUE(rig.port.writes.empty());  // the parallel port stayed silent
}

TEST(NetworkConverterEtherDream, ARotatingShowArrivesPassByPassInOrder) {
    EtherDreamEmulator dac;
    NetRig rig;
    const auto passes = rig.playRotating("etherdream:127.0.0.1:" + std::to_string(dac.port()));
    ASSERT_GT(passes.size(), 3u);
    // The DAC takes the stop after every point sent before it.
    ASSERT_TRUE(eventually([&] { return dac.status().playback == etherdream::Playback::Idle; }));
    std::vector<NetPoint> received;
    for (const auto& p : dac.received()) received.push_back(fromDac(p));
    EXPECT_TRUE(followsThePasses(received, passes));
}

TEST(NetworkConverterIdn, TheProjectorReceivesTheEnginesPassesAndCloses) {
    IdnReceiver projector;
    NetRig rig;
    const auto passes = rig.playRotating("idn:127.0.0.1:" + std::to_string(projector.port()));
    ASSERT_GT(passes.size(), 3u);
    // The channel's close comes after every frame.
    ASSERT_TRUE(eventually([&] { return projector.channelCloses() >= 1; }));
    std::vector<NetPoint> received;
    for (const auto& f : projector.frames()) {
        // Each frame is one whole pass, lasting its samples at 20,000 points/s.
        ASSERT_EQ(f.samples.size(), expectedPass().size());
        EXPECT_EQ(f.durationUs, f.samples.size() * 50);
        for (const auto& smp : f.samples) received.push_back(fromSample(smp));
    }
    EXPECT_TRUE(followsThePasses(received, passes));
    EXPECT_TRUE(eventually([&] { return projector.channelCloses() >= 1; }));
    EXPECT_TRUE(projector.problems().empty());
}

TEST(NetworkConverterIdn, InStepTheFramesFollowTheShowClockWithoutAGap) {
    // Stamped with the show clock, each pass goes out at its stamp plus the latency, which is
    // where the one before ends: the IDN timestamps run on without a gap (a frame may be cut
    // short by the next one due, and of passes due within one round of the player only the
    // latest goes out), and the passes arrive in their order.
    IdnReceiver projector;
    NetRig rig;
    const auto passes = rig.playRotating("idn:127.0.0.1:" + std::to_string(projector.port()),
                                         std::make_shared<ShowClock>());
    ASSERT_GT(passes.size(), 3u);
    ASSERT_TRUE(eventually([&] { return projector.channelCloses() >= 1; }));
    const auto frames = projector.frames();
    ASSERT_GT(frames.size(), 5u);
    std::size_t pass = 0, different = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        std::vector<NetPoint> frame;
        for (const auto& smp : frames[k].samples) frame.push_back(fromSample(smp));
        const auto it = std::find(passes.begin() + static_cast<long>(pass), passes.end(), frame);
        ASSERT_NE(it, passes.end()) << "frame " << k << " is no pass from the last one on";
        const auto at = static_cast<std::size_t>(it - passes.begin());
        if (at != pass) {
            // A new pass goes out the latency after it was drawn (give or take the show
            // clock's 10 ms of handing over early or late), not when the converter reached it.
            ++different;
            const auto drawn = static_cast<std::uint32_t>(rig.passStartUs.at(at));
            const auto late = static_cast<std::int32_t>(frames[k].timestampUs - drawn);
            EXPECT_NEAR(late, FramePlayer::Options{}.latencyUs, 11000) << "frame " << k;
        }
        pass = at;
        if (k >= 1 && k + 1 < frames.size()) {
            const std::uint32_t step = frames[k + 1].timestampUs - frames[k].timestampUs;
            EXPECT_GT(step, 0u) << "frame " << k;
            EXPECT_LE(step, frames[k].durationUs) << "frame " << k;
        }
    }
    EXPECT_GT(different, 5u);
    EXPECT_TRUE(projector.problems().empty());
}

TEST(NetworkConverterEtherDream, ADacThatGoesAwayIsShownAndReconnectedWithoutAMessage) {
    // The DAC goes away 10 ms into the show and is back 1 s later; the show plays on (on the
    // laser display) meanwhile, the port panel says so in red, the converter reconnects by
    // itself, and Stop stops the DAC that came back.
    EtherDreamEmulator dac;
    NetRig rig;
    NetworkConverter& c = rig.use("etherdream:127.0.0.1:" + std::to_string(dac.port()));
    const std::string name = "Ether Dream 127.0.0.1:" + std::to_string(dac.port());
    std::size_t producedWhileAway = 0, producedAtAway = 0;
    c.onPoint = [&](const NetPoint&) { ++producedWhileAway; };
    std::string captionAway, outputStateAway, safetyAway;
    Rgb colourAway{};
    FramePlayer::State stateBack = FramePlayer::State::Connecting;
    std::uint64_t receivedAtReturn = 0;
    rig.after(10, [&] {
        dac.setFault(EtherDreamEmulator::Fault::Refuse);
        dac.dropConnection();
    });
    rig.after(400, [&] {
        captionAway = rig.form().Panel8.caption();
        colourAway = rig.form().Panel8.colour();
        rig.app->showSafetyState();
        outputStateAway = rig.form().PanelOutputState.caption();
        safetyAway = rig.form().PanelSafety.caption();
        producedAtAway = producedWhileAway;
    });
    rig.after(1010, [&] {
        EXPECT_GT(producedWhileAway, producedAtAway);  // the show went on while it was away
        receivedAtReturn = dac.received().size();
        dac.setFault(EtherDreamEmulator::Fault::None);
    });
    // Back within a few of the longest pauses between attempts (5 s) and a connection's time-out
    // (2 s); the 3 s of a real run are the real program's test. The virtual clock of this rig
    // races ahead of the emulator's real one while the window thread waits for it, so on a
    // loaded machine (under the sanitizers) an attempt may come before the emulator is back.
    std::int64_t backAtMs = -1;
    for (int ms = 1100; ms <= 19000; ms += 100)
        rig.after(ms, [&] {
            if (backAtMs < 0 && c.status().state == FramePlayer::State::Playing)
                backAtMs = rig.clock.nowMs(), stateBack = c.status().state;
        });
    rig.startAndStopAfter(19100);

    EXPECT_TRUE(rig.dialogs.messages.empty()) << rig.dialogs.messages.front();
    EXPECT_EQ(captionAway, name + " - reconnecting");
    EXPECT_EQ(colourAway, colours::kRed);
    EXPECT_EQ(outputStateAway, "Reconnecting");
    EXPECT_NE(safetyAway.find(name + " is away"), std::string::npos) << safetyAway;
    EXPECT_EQ(stateBack, FramePlayer::State::Playing);
    EXPECT_GE(c.status().reconnects, 1u);
    EXPECT_GT(dac.received().size(), receivedAtReturn);  // it played again
    EXPECT_EQ(rig.form().Panel8.caption(), name);
    EXPECT_EQ(rig.form().Panel8.colour(), colours::kFace);
    EXPECT_TRUE(rig.port.writes.empty());  // the parallel port stayed closed throughout
    // Stop stopped the DAC that came back.
    EXPECT_TRUE(eventually([&] { return dac.status().playback == etherdream::Playback::Idle; }));
    EXPECT_EQ(rig.app->converters.network(), &c);
}

TEST(NetworkConverterEtherDream, AMessageBoxDuringTheShowLeavesItPlaying) {
    // The parallel port is parked for a box (its beam would stand still), and the output state
    // says so; a network converter plays on, its last frame held while the box is open.
    EtherDreamEmulator dac;
    NetRig rig;
    std::string stateDuringBox;
    rig.dialogs.onMessage = [&](const std::string&, Answer) {
        stateDuringBox = rig.form().PanelOutputState.caption();
    };
    std::size_t stopsBefore = 0, stopsAfter = 0;
    FramePlayer::State stateAfterBox = FramePlayer::State::Connecting;
    const auto stops = [&] {
        const auto c = dac.commands();
        return static_cast<std::size_t>(std::count(c.begin(), c.end(), etherdream::command::kStop));
    };
    NetworkConverter& c = rig.use("etherdream:127.0.0.1:" + std::to_string(dac.port()));
    rig.after(20, [&] {
        stopsBefore = stops();
        rig.app->dialogs.messageBox("a box", MessageKind::Information, Buttons::Ok);
        rig.app->converters.poll();
        stopsAfter = stops();
        stateAfterBox = c.status().state;
    });
    rig.startAndStopAfter(40);
    EXPECT_EQ(stateDuringBox, "Running");
    EXPECT_EQ(stopsAfter, stopsBefore);
    EXPECT_EQ(stateAfterBox, FramePlayer::State::Playing);

    // The same box with the show on the parallel port.
    rig.app->converters.dropNetwork();
    rig.port.writes.clear();
    rig.after(20,
              [&] { rig.app->dialogs.messageBox("a box", MessageKind::Information, Buttons::Ok); });
    rig.startAndStopAfter(40);
    EXPECT_EQ(stateDuringBox, "Parked");

    // A progress box shown again and again (a long import) leaves nothing held once it is done.
    std::string stateAfterProgress;
    rig.after(20, [&] {
        for (long i = 0; i < 3; ++i) rig.app->dialogs.progress("importing", i, 3);
        rig.app->dialogs.endProgress();
        rig.app->showSafetyState();
        stateAfterProgress = rig.form().PanelOutputState.caption();
    });
    rig.startAndStopAfter(40);
    EXPECT_EQ(stateAfterProgress, "Running");
}

TEST(NetworkChoice, ThePortMenuTakesATypedOrOfferedConverterAndAPortChoiceForgetsIt) {
    EtherDreamEmulator dac;
    NetRig rig;
    VirtualConverter virtualConverter;
    PortRouter router;
    PortSelector ports(router, virtualConverter, {}, rig.dialogs, rig.form().Panel8, "virtual");
    rig.app->converters.onPortBaseChanged = [&](int32_t base) { ports.select(base); };
    NetworkChoice choice(*rig.app, ports, rig.transport, true);
    EXPECT_FALSE(choice.listening());  // no announcement is heard before it is wanted
    const std::string name = "etherdream:127.0.0.1:" + std::to_string(dac.port());

    struct Case {
        const char* what;
        std::optional<std::string> answer;
        bool inUse;
        size_t messages;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, false, 0},
        {"not a device", std::string("etherdream:host:99999"), false, 1},
        {"an offer as the menu lists it", name + " - used last", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.dialogs.queueText(c.answer);
        rig.form().NetworkConverter1.click();
        EXPECT_EQ(rig.app->converters.network() != nullptr, c.inUse);
        EXPECT_EQ(rig.dialogs.messages.size(), c.messages);
    }
    EXPECT_EQ(rig.form().Panel8.caption(), "Ether Dream 127.0.0.1:" + std::to_string(dac.port()));
    EXPECT_TRUE(choice.listening());  // the menu was opened, and an Ether Dream is in use
    ASSERT_TRUE(choice.remembered());
    EXPECT_EQ(choice.remembered()->text(), name);
    // The next time the menu offers it.
    rig.dialogs.queueText(std::nullopt);
    rig.form().NetworkConverter1.click();
    ASSERT_FALSE(rig.dialogs.lastChoices.empty());
    EXPECT_EQ(rig.dialogs.lastChoices.back(), name + " - used last");

    // A port chosen in the menu puts the network converter aside and forgets it.
    rig.form().Hex3781.click();
    EXPECT_EQ(rig.app->converters.network(), nullptr);
    EXPECT_EQ(rig.form().Panel8.caption(), "Port=888 (virtual)");
    EXPECT_FALSE(choice.remembered());
}

TEST(NetworkChoice, AnIdnUnitIsOfferedRememberedByItsIdAndFollowedToANewAddress) {
    // The unit answers scans; chosen from the menu's offers, it is remembered with its unit ID.
    // Then it goes away and the same unit answers at another address (here another port of
    // 127.0.0.1, as a new lease of the network's address server would give another host): the
    // converter follows it there by itself, and the new address is remembered.
    auto first = std::make_unique<IdnReceiver>("127.0.0.1", 0, 0x61, "Stage left");
    const std::uint16_t port = first->port();
    NetRig rig;
    VirtualConverter virtualConverter;
    PortRouter router;
    PortSelector ports(router, virtualConverter, {}, rig.dialogs, rig.form().Panel8, "virtual");
    NetworkChoice choice(*rig.app, ports, rig.transport, true);
    choice.threaded = false;
    // The scans go to both addresses (a real run sends them to the broadcast address).
    const std::uint16_t newPort = deadPort(SOCK_DGRAM);
    choice.idnScanTargets = {{"127.0.0.1", port}, {"127.0.0.1", newPort}};
    rig.events.addPoller([&choice] { choice.poll(); });

    rig.dialogs.queueText(std::nullopt);
    rig.form().NetworkConverter1.click();
    ASSERT_TRUE(eventually([&] {
        choice.poll();
        return !choice.idnScanner().found().empty();
    }));
    const std::string name = "idn:127.0.0.1:" + std::to_string(port);
    const std::string offer = name + " - IDN Stage left (unit 01-02005e405061)";
    rig.dialogs.queueText(offer);
    rig.form().NetworkConverter1.click();
    EXPECT_NE(std::find(rig.dialogs.lastChoices.begin(), rig.dialogs.lastChoices.end(), offer),
              rig.dialogs.lastChoices.end());
    NetworkConverter* c = rig.app->converters.network();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(choice.remembered());
    EXPECT_EQ(choice.remembered()->unit, "01-02005e405061");

    // Once frames arrive, the unit goes away and comes back at its new address.
    std::unique_ptr<IdnReceiver> second;
    bool followed = false;
    for (int ms = 100; ms <= 9000; ms += 100)
        rig.after(ms, [&] {
            if (!second && !first->frames().empty()) {
                first->shutDown();
                second = std::make_unique<IdnReceiver>("127.0.0.1", newPort, 0x61, "Stage left");
            }
            if (!followed && second && !second->frames().empty()) {
                followed = true;
                rig.form().Button2.click();
            }
        });
    rig.startAndStopAfter(9100);
    EXPECT_TRUE(followed) << "the unit at its new address got no frame";
    EXPECT_TRUE(rig.dialogs.messages.empty()) << rig.dialogs.messages.front();
    ASSERT_TRUE(choice.remembered());
    EXPECT_EQ(choice.remembered()->host, "127.0.0.1");
    EXPECT_EQ(choice.remembered()->port, newPort);
    EXPECT_EQ(choice.remembered()->unit, "01-02005e405061");
}

// The last word from another thread (a signal handler on any thread) while the player's own
// thread goes on playing: the Ether Dream stops after whole commands, the player's thread sends
// nothing more, and the player then ends as ever.
TEST(NetworkConverterEtherDream, TheLastWordFromAnotherThreadStopsTheDacWhileThePlayerRuns) {
    LastWord::setWriter(signalSafeSend);
    EtherDreamEmulator dac;
    PosixNetTransport net;
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    auto player =
        std::make_unique<FramePlayer>(std::make_unique<NetStreamOf<EtherDreamStreamer>>(net), now);
    ASSERT_TRUE(player->open("127.0.0.1", dac.port()));
    player->start();
    const model::FramePtr frame =
        test::shared(std::vector<NetPoint>(300, NetPoint{50, 200, netcolour::kBlue}));
    const auto deadline = now() + 10000000;
    while (dac.played() < 2000 && now() < deadline) {
        player->offer(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(dac.played(), 2000u);
    std::thread([&] { player->sayLastWord(); }).join();
    while (dac.stopTimes().empty() && now() < deadline) {
        player->offer(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(dac.stopTimes().size(), 1u);
    const auto commands = dac.commands().size();
    for (int k = 0; k < 50; ++k) {
        player->offer(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dac.commands().size(), commands);
    EXPECT_EQ(dac.commands().back(), etherdream::command::kStop);
    EXPECT_NE(dac.status().lightEngine, etherdream::LightEngine::EmergencyStop);
    player.reset();
    EXPECT_EQ(dac.halfCommands(), 0);
}
