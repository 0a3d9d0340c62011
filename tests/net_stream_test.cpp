// The streamers against the emulated converters over real loopback sockets: the points that
// arrive are the points handed over, in order; rate changes, stop, discovery; and every way a
// converter can fail (killed, silent, refusing, in emergency stop, starved) ends in one error
// in words, without a hang. Every run is bounded by a deadline of a few hundred ms.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GridFrames.h"
#include "net/EtherDreamEmulator.h"
#include "net/IdnReceiver.h"
#include "net/Loopback.h"
#include "net/WaitRecordingTransport.h"
#include "output/FramePlayer.h"
#include "output/NetStream.h"
#include "output/StatusLog.h"
#include "output/net/EtherDreamStreamer.h"
#include "output/net/IdnScanner.h"
#include "output/net/IdnStreamer.h"
#include "platform/linux/PosixNetTransport.h"

using namespace lumivex;
using lumivex::test::EtherDreamEmulator;
using lumivex::test::IdnReceiver;
using lumivex::test::WaitRecordingTransport;

namespace {

// How long a test waits for what it expects before it fails: far longer than anything takes
// on an idle machine, so that a busy one only makes the test slower. A bound, never a measure.
constexpr std::int64_t kPatienceUs = 10000000;

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The processor time this thread has used.
std::int64_t cpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// A pass unlike the others: pass j's points all differ from pass k's at the same index.
std::vector<NetPoint> makePass(int j, int n) {
    std::vector<NetPoint> pass;
    for (int k = 0; k < n; ++k)
        pass.push_back({static_cast<std::uint8_t>(k * 7 + j * 50),
                        static_cast<std::uint8_t>(k * 3 + j * 11),
                        static_cast<std::uint8_t>((k + j) % 16)});
    return pass;
}

// Drives a streamer as the engine would: polls it, hands it the next pass whenever it asks,
// until `done` holds or the time is up. Records the longest single poll.
template <class Streamer>
struct Driver {
    Streamer& s;
    std::vector<std::vector<NetPoint>> passes;
    std::size_t next = 0;
    std::int64_t longestPollUs = 0;  // of processor time
    std::int64_t longestGapUs = 0;   // between two polls: the machine's scheduling, mostly
    std::int64_t lastPollUs = 0;

    bool run(const std::function<bool()>& done, std::int64_t forUs) {
        const std::int64_t end = nowUs() + forUs;
        for (;;) {
            if (next < passes.size() && s.needsMore() && s.submit(test::framed(passes[next])))
                ++next;
            const std::int64_t cpuBefore = cpuUs();
            const std::int64_t t = nowUs();
            if (lastPollUs) longestGapUs = std::max(longestGapUs, t - lastPollUs);
            s.poll(t);
            lastPollUs = nowUs();
            // The processor time the poll used: a streamer that spins shows here, whatever
            // the machine's load. How long it lets the system wait is the transport's to tell
            // (WaitRecordingTransport).
            const std::int64_t own = cpuUs() - cpuBefore;
            longestPollUs = std::max(longestPollUs, own);
            if (done()) return true;
            if (nowUs() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

template <class Streamer>
Driver<Streamer> drive(Streamer& s, std::vector<std::vector<NetPoint>> passes = {}) {
    return Driver<Streamer>{s, std::move(passes)};
}

// Checks that `got` is each pass in turn, each whole at least once, then a part of the last.
template <class T>
void expectPassesInOrder(const std::vector<T>& got, const std::vector<std::vector<T>>& passes) {
    std::size_t at = 0;
    for (std::size_t j = 0; j < passes.size(); ++j) {
        const auto& p = passes[j];
        int times = 0;
        while (at + p.size() <= got.size() &&
               std::equal(p.begin(), p.end(), got.begin() + static_cast<long>(at))) {
            at += p.size();
            ++times;
        }
        ASSERT_GE(times, 1) << "pass " << j << " not whole at point " << at;
    }
    const auto& last = passes.back();
    ASSERT_LT(got.size() - at, last.size());
    EXPECT_TRUE(std::equal(got.begin() + static_cast<long>(at), got.end(), last.begin()))
        << "tail after point " << at;
}

std::vector<etherdream::DacPoint> withoutControl(std::vector<etherdream::DacPoint> v) {
    for (auto& p : v) p.control = 0;
    return v;
}

std::vector<std::vector<etherdream::DacPoint>> asDac(
    const std::vector<std::vector<NetPoint>>& passes, const ColourLevels& levels = ColourLevels{}) {
    std::vector<std::vector<etherdream::DacPoint>> out;
    for (const auto& pass : passes) {
        out.emplace_back();
        for (const NetPoint& p : pass)
            out.back().push_back(etherdream::toDacPoint(model::fromGrid(p), levels));
    }
    return out;
}

// Each channel's own level, lit and unlit.
const ColourLevels kCalibrated{{0xA1B2, 0xC3D4, 0x0506}, {0x0708, 0x090A, 0x0B0C}};

// Short datagrams that are no announcement, to a loopback port.
void sendJunk(std::uint16_t port, int count) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const std::uint8_t junk[5] = {1, 2, 3, 4, 5};
    for (int i = 0; i < count; ++i)
        ::sendto(fd, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

EtherDreamStreamer::Options quickEtherDream() {
    EtherDreamStreamer::Options o;
    // Shorter than the streamer's own, so that the failure cases end soon, and still long
    // enough that a busy machine's delays are not taken for a silent converter.
    o.connectTimeoutUs = 1000000;
    o.responseTimeoutUs = 1000000;
    return o;
}

// Whether the text holds one of the '|'-separated phrases.
bool saysOneOf(const std::string& text, const std::string& phrases) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = phrases.find('|', from);
        if (text.find(phrases.substr(from, bar - from)) != std::string::npos) return true;
        if (bar == std::string::npos) return false;
        from = bar + 1;
    }
}

bool playing(const EtherDreamEmulator& e) {
    return e.status().playback == etherdream::Playback::Playing;
}

}  // namespace

TEST(EtherDreamStream, PointsArriveAsSubmittedPassAfterPass) {
    // Converters with large buffers (later models announce theirs), kept 150 ms ahead: longer
    // than a loaded test machine may hold this thread up (a processor quota that runs out
    // stops it for 100 ms). The benchmark streams to the small buffer, 30 ms ahead.
    const struct {
        std::uint32_t rate;
        int capacity;
    } cases[] = {{20000, 5000}, {100000, 20000}};
    for (const auto& c : cases) {
        const std::uint32_t rate = c.rate;
        SCOPED_TRACE(rate);
        EtherDreamEmulator dac({c.capacity, etherdream::kDefaultMaxPointRate});
        WaitRecordingTransport net;
        EtherDreamStreamer::Options o = quickEtherDream();
        o.capacity = c.capacity;
        o.targetBufferUs = 150000;
        EtherDreamStreamer s(net, o);
        s.setPointRate(rate);
        ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
        const int n = static_cast<int>(rate / 50);  // 20 ms a pass
        const std::vector<std::vector<NetPoint>> passes = {makePass(0, n), makePass(1, n + 37),
                                                           makePass(2, n / 2), makePass(3, n)};
        std::size_t total = 0;
        for (const auto& p : passes) total += p.size();
        auto d = drive(s, passes);
        // Run until the last pass has been played back once.
        ASSERT_TRUE(d.run(
            [&] { return d.next == passes.size() && dac.played() >= total + passes.back().size(); },
            kPatienceUs))
            << s.error() << "; longest gap between polls " << d.longestGapUs << " µs";
        s.stop();
        EXPECT_EQ(s.error(), "");
        EXPECT_EQ(dac.underflows(), 0);
        EXPECT_EQ(dac.fullNaks(), 0);
        EXPECT_LE(dac.maxFullness(), dac.options().capacity);
        EXPECT_EQ(dac.beginRates(), std::vector<std::uint32_t>{rate});
        expectPassesInOrder(withoutControl(dac.received()), asDac(passes));
        EXPECT_LT(d.longestPollUs, 20000);
        EXPECT_LE(net.longestWaitMs, 20);
    }
}

TEST(EtherDreamStream, CalibratedLevelsGivenThroughTheStreamsFaceReachTheConverter) {
    EtherDreamEmulator dac({5000, etherdream::kDefaultMaxPointRate});
    WaitRecordingTransport net;
    EtherDreamStreamer::Options o = quickEtherDream();
    o.capacity = 5000;
    o.targetBufferUs = 150000;
    NetStreamOf<EtherDreamStreamer> s(net, o);
    s.setPointRate(20000);
    s.setColourLevels(kCalibrated);
    ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
    const std::vector<std::vector<NetPoint>> passes = {makePass(0, 400), makePass(1, 300)};
    auto d = drive(s, passes);
    ASSERT_TRUE(
        d.run([&] { return d.next == passes.size() && dac.played() >= 700 + 300; }, kPatienceUs))
        << s.error();
    s.stop();
    expectPassesInOrder(withoutControl(dac.received()), asDac(passes, kCalibrated));
}

TEST(EtherDreamStream, AFullResolutionFrameReachesTheConverterExactly) {
    // X and Y over the whole range, edges included, colours of 16 bits, now and then a blanked
    // point (dark, whatever its colour): the converter gets each as the frame holds it.
    std::vector<model::Point> points;
    for (int k = 0; k < 400; ++k) {
        model::Point p;
        p.x = static_cast<std::int16_t>(k == 399 ? 32767 : -32768 + k * 163);
        p.y = static_cast<std::int16_t>(k == 0 ? -32768 : 32767 - k * 157);
        p.r = static_cast<std::uint16_t>(k * 0x1234);
        p.g = static_cast<std::uint16_t>(65535 - k * 97);
        p.b = static_cast<std::uint16_t>(k * 331);
        p.blank = k % 50 == 49;
        points.push_back(p);
    }
    std::vector<etherdream::DacPoint> want;
    for (const model::Point& p : points) {
        etherdream::DacPoint d;
        d.x = p.x;
        d.y = p.y;
        if (!p.blank) d.r = p.r, d.g = p.g, d.b = p.b;
        d.i = std::max({d.r, d.g, d.b});
        want.push_back(d);
    }
    EtherDreamEmulator dac({5000, etherdream::kDefaultMaxPointRate});
    WaitRecordingTransport net;
    EtherDreamStreamer::Options o = quickEtherDream();
    o.capacity = 5000;
    o.targetBufferUs = 150000;
    EtherDreamStreamer s(net, o);
    s.setPointRate(20000);
    ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
    const model::Frame frame{points, 20000, -1};
    for (const std::int64_t end = nowUs() + kPatienceUs; dac.played() < 800 && nowUs() < end;) {
        if (s.needsMore()) s.submit(frame);
        ASSERT_TRUE(s.poll(nowUs())) << s.error();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    s.stop();
    expectPassesInOrder(withoutControl(dac.received()), std::vector<decltype(want)>{want});
}

TEST(EtherDreamStream, RateChangeTakesEffectAtTheFlaggedPoint) {
    struct Case {
        const char* name;
        bool beforeBegin;
        std::vector<std::uint32_t> begin, queued;
        int flagged;
    };
    const Case cases[] = {
        {"before the beam starts", true, {30000}, {}, 0},
        {"while playing", false, {20000}, {30000}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EtherDreamEmulator dac;
        PosixNetTransport net;
        EtherDreamStreamer s(net, quickEtherDream());
        s.setPointRate(20000);
        ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
        auto d = drive(s, {makePass(0, 300)});
        if (c.beforeBegin) s.setPointRate(30000);
        ASSERT_TRUE(d.run([&] { return playing(dac); }, kPatienceUs)) << s.error();
        if (!c.beforeBegin) s.setPointRate(30000);
        ASSERT_TRUE(d.run([&] { return dac.status().pointRate == 30000; }, kPatienceUs))
            << s.error();
        // And it plays on at the new rate.
        const std::uint64_t played = dac.played();
        ASSERT_TRUE(d.run([&] { return dac.played() >= played + 600; }, kPatienceUs)) << s.error();
        EXPECT_EQ(s.error(), "");
        EXPECT_EQ(dac.beginRates(), c.begin);
        EXPECT_EQ(dac.queuedRates(), c.queued);
        const auto got = dac.received();
        const auto flagged = std::count_if(got.begin(), got.end(), [](const auto& p) {
            return p.control & etherdream::kRateChangeBit;
        });
        EXPECT_EQ(flagged, c.flagged);
        EXPECT_EQ(dac.rateChanges().size(), static_cast<std::size_t>(c.flagged));
        EXPECT_EQ(dac.underflows(), 0);
    }
}

TEST(EtherDreamStream, StopLeavesTheConverterStoppedAndReadyForMore) {
    EtherDreamEmulator dac;
    PosixNetTransport net;
    EtherDreamStreamer s(net, quickEtherDream());
    ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
    auto d = drive(s, {makePass(0, 200)});
    ASSERT_TRUE(d.run([&] { return playing(dac); }, kPatienceUs)) << s.error();
    s.stop();
    EXPECT_EQ(s.state(), EtherDreamStreamer::State::Idle);
    ASSERT_TRUE(
        d.run([&] { return dac.status().playback == etherdream::Playback::Idle; }, kPatienceUs));
    const auto cmds = dac.commands();
    EXPECT_EQ(cmds.back(), etherdream::command::kStop);
    // Stopped, not starved: nothing plays and no underflow is counted.
    const std::uint64_t played = dac.played();
    d.run([] { return false; }, 30000);
    EXPECT_EQ(dac.played(), played);
    EXPECT_EQ(dac.underflows(), 0);
    EXPECT_EQ(dac.status().playbackFlags & etherdream::playbackflag::kUnderflow, 0);
    EXPECT_EQ(s.error(), "");
    EXPECT_TRUE(dac.connected());

    // The next pass starts the beam again over the same connection.
    d.passes.push_back(makePass(5, 200));
    ASSERT_TRUE(d.run([&] { return playing(dac); }, kPatienceUs)) << s.error();
    EXPECT_EQ(dac.connections(), 1);
    EXPECT_EQ(dac.beginRates().size(), 2u);
}

// A dying program's last word (LastWord) while a data command is half written: the rest of the
// command goes out as dark points, then the stop, read as a stop; the streamer sends nothing
// after it. The socket is made to take the command a byte at a time until the cut falls among
// the points (past a few whole ones), then nothing.
TEST(EtherDreamStream, TheLastWordEndsTheHalfSentDataCommandWithDarkPointsThenStops) {
    LastWord::setWriter(signalSafeSend);
    EtherDreamEmulator dac;
    WaitRecordingTransport net;
    EtherDreamStreamer s(net, quickEtherDream());
    ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
    std::vector<NetPoint> lit(200, NetPoint{100, 100, netcolour::kRed | netcolour::kGreen});
    auto d = drive(s, {lit, lit, lit, lit, lit, lit, lit, lit});
    ASSERT_TRUE(d.run([&] { return playing(dac); }, kPatienceUs)) << s.error();
    net.sendBudget = 0;
    const auto cutAmongPoints = [&] {
        // (A rest of 1 + 18n is a cut inside the count, 18n one between points.)
        return s.lastWordRest() > etherdream::kPointSize * 3 &&
               s.lastWordRest() % etherdream::kPointSize > 1;
    };
    for (int k = 0; k < 20000 && !cutAmongPoints(); ++k) {
        net.sendBudget = 1;
        d.run([] { return true; }, 0);
    }
    ASSERT_TRUE(cutAmongPoints()) << "rest " << s.lastWordRest();
    net.sendBudget = 0;
    const std::size_t rest = s.lastWordRest();
    // The handler writes on the socket itself, whatever the streamer's transport would take.
    ASSERT_TRUE(s.sayLastWord());
    EXPECT_FALSE(s.sayLastWord());  // said once
    ASSERT_TRUE(d.run([&] { return dac.stopTimes().size() == 1u; }, kPatienceUs))
        << "the stop was not read as a command";
    // Read as whole commands: the data command, then the stop, nothing the converter could not
    // read (which latches its emergency stop).
    const auto said = dac.commands();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[said.size() - 2], etherdream::command::kData);
    EXPECT_NE(dac.status().lightEngine, etherdream::LightEngine::EmergencyStop);
    const auto points = dac.received();
    const std::size_t dark = rest / etherdream::kPointSize;
    ASSERT_GE(points.size(), dark + 1);
    for (std::size_t k = points.size() - dark; k < points.size(); ++k) {
        EXPECT_EQ(points[k].r, 0) << k;
        EXPECT_EQ(points[k].g, 0) << k;
        EXPECT_EQ(points[k].b, 0) << k;
        EXPECT_EQ(points[k].i, 0) << k;
    }
    // The point cut in the middle keeps what of it went out before the cut (the point as the
    // show wrote it) and is dark in the rest: no channel brighter than written, blue dark.
    const auto& cut = points[points.size() - dark - 1];
    const auto& written = points[points.size() - dark - 2];
    EXPECT_TRUE(cut.r == 0 || cut.r == written.r) << cut.r;
    EXPECT_TRUE(cut.g == 0 || cut.g == written.g) << cut.g;
    EXPECT_EQ(cut.b, 0);
    // The streamer sends nothing after the last word, and leaves the socket open.
    net.sendBudget = static_cast<std::size_t>(-1);
    const auto commands = dac.commands().size();
    d.passes.push_back(lit);
    d.run([] { return false; }, 30000);
    s.close();
    EXPECT_EQ(dac.commands().size(), commands);
    EXPECT_EQ(dac.commands().back(), etherdream::command::kStop);
    EXPECT_EQ(dac.halfCommands(), 0);
}

TEST(EtherDreamStream, LatchedEmergencyStopIsClearedBeforePreparing) {
    EtherDreamEmulator dac;
    dac.emergencyStop();
    PosixNetTransport net;
    EtherDreamStreamer s(net, quickEtherDream());
    ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
    auto d = drive(s, {makePass(0, 200)});
    ASSERT_TRUE(d.run([&] { return playing(dac); }, kPatienceUs)) << s.error();
    const auto cmds = dac.commands();
    const auto clear =
        std::find(cmds.begin(), cmds.end(), etherdream::command::kClearEmergencyStop);
    const auto prepare = std::find(cmds.begin(), cmds.end(), etherdream::command::kPrepare);
    ASSERT_NE(clear, cmds.end());
    EXPECT_LT(clear, prepare);
    EXPECT_EQ(s.error(), "");
}

TEST(EtherDreamStream, EveryFailureGivesOneErrorInWordsWithoutAHang) {
    struct Case {
        const char* name;
        std::function<void(EtherDreamEmulator&)> before;  // before connecting
        std::function<void(EtherDreamEmulator&)> during;  // once playing (null: fails before)
        const char* words;
        bool deadPort = false;
    };
    const Case cases[] = {
        {"nothing listening", nullptr, nullptr, "cannot connect", true},
        // Closed in order, or reset when our points were still unread: either is a lost converter.
        {"killed mid-stream", nullptr, [](EtherDreamEmulator& e) { e.dropConnection(); },
         "closed the connection|lost the connection"},
        {"silent from the start",
         [](EtherDreamEmulator& e) { e.setFault(EtherDreamEmulator::Fault::Silent); }, nullptr,
         "did not answer"},
        {"falls silent mid-stream", nullptr,
         [](EtherDreamEmulator& e) { e.setFault(EtherDreamEmulator::Fault::Silent); },
         "did not answer"},
        // Reset before or after the connection counted as made.
        {"refuses the connection",
         [](EtherDreamEmulator& e) { e.setFault(EtherDreamEmulator::Fault::Refuse); }, nullptr,
         "cannot connect to the Ether Dream|lost the connection to the Ether Dream"},
        {"emergency stop mid-stream", nullptr, [](EtherDreamEmulator& e) { e.emergencyStop(); },
         "emergency stop"},
        {"short response", nullptr,
         [](EtherDreamEmulator& e) { e.setFault(EtherDreamEmulator::Fault::ShortResponse); },
         "did not answer"},
        {"malformed response", nullptr,
         [](EtherDreamEmulator& e) { e.setFault(EtherDreamEmulator::Fault::MalformedResponse); },
         "malformed answer: unknown response byte 0x58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EtherDreamEmulator dac;
        if (c.before) c.before(dac);
        WaitRecordingTransport net;
        EtherDreamStreamer s(net, quickEtherDream());
        int reports = 0;
        s.onError = [&](const std::string&) { ++reports; };
        // Refused at once or a moment later: either way the same error.
        s.open("127.0.0.1", c.deadPort ? test::deadPort(SOCK_STREAM) : dac.port());
        auto d = drive(s, {makePass(0, 300), makePass(1, 300)});
        const auto failed = [&] { return s.state() == EtherDreamStreamer::State::Failed; };
        if (c.during) {
            ASSERT_TRUE(d.run([&] { return playing(dac) || failed(); }, kPatienceUs));
            ASSERT_FALSE(failed()) << s.error();
            c.during(dac);
        }
        ASSERT_TRUE(d.run(failed, kPatienceUs)) << "no error";
        EXPECT_TRUE(saysOneOf(s.error(), c.words)) << s.error();
        EXPECT_FALSE(s.poll(nowUs()));
        d.run([] { return false; }, 20000);
        EXPECT_EQ(reports, 1);
        EXPECT_LT(d.longestPollUs, 20000);
        EXPECT_LE(net.longestWaitMs, 20);
    }
}

TEST(EtherDreamStream, AfterAReconnectionItPlaysAgainOnlyOncePointsFlow) {
    // The converter fails during a show; the player reconnects, and the converter answers but
    // plays nothing: its emergency stop stays pressed, it answers garbage, or it falls silent.
    // Standard error must not be told that it plays again until points flow, and then once.
    struct Case {
        const char* name;
        std::function<void(EtherDreamEmulator&)> fail, mend;
    };
    const Case cases[] = {
        {"emergency stop held",
         [](EtherDreamEmulator& d) {
             d.setFault(EtherDreamEmulator::Fault::EmergencyStopHeld);
             d.emergencyStop();
         },
         [](EtherDreamEmulator& d) { d.setFault(EtherDreamEmulator::Fault::None); }},
        {"garbage after the reconnection",
         [](EtherDreamEmulator& d) {
             d.setFault(EtherDreamEmulator::Fault::MalformedResponse);  // the next answer
             d.dropConnection();
         },
         [](EtherDreamEmulator&) {}},
        {"silent after the reconnection",
         [](EtherDreamEmulator& d) {
             d.setFault(EtherDreamEmulator::Fault::Silent);
             d.dropConnection();
         },
         [](EtherDreamEmulator& d) { d.setFault(EtherDreamEmulator::Fault::None); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EtherDreamEmulator dac;
        PosixNetTransport net;
        FramePlayer::Options options;
        options.firstRetryUs = 100000;
        options.longestRetryUs = 200000;
        FramePlayer player(
            std::make_unique<NetStreamOf<EtherDreamStreamer>>(net, quickEtherDream()), nowUs,
            options);
        ASSERT_TRUE(player.open("127.0.0.1", dac.port()));
        player.setPointRate(20000);
        player.start();
        StatusLog log;
        std::vector<std::pair<std::string, std::uint64_t>> told;  // each line, with the failures
        std::uint64_t changes = 0;
        // The show's passes keep coming while the test waits for what it expects.
        const auto until = [&](const std::function<bool()>& done) {
            for (const std::int64_t end = nowUs() + kPatienceUs; nowUs() < end;) {
                player.offer(test::shared(makePass(1, 200)));
                const FramePlayer::Status s = player.status();
                if (s.changes != changes) {
                    changes = s.changes;
                    if (std::string line = log.told("dac", s); !line.empty())
                        told.emplace_back(std::move(line), s.failures);
                }
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return false;
        };
        ASSERT_TRUE(until([&] { return player.status().state == FramePlayer::State::Playing; }));
        c.fail(dac);
        // Failed, reconnected, and failed again on the converter that answered.
        ASSERT_TRUE(until([&] { return player.status().failures >= 2; }));
        const std::size_t pointsBeforeMend = dac.received().size();
        c.mend(dac);
        ASSERT_TRUE(
            until([&] { return !told.empty() && told.back().first == "dac: plays again"; }));
        EXPECT_GT(dac.received().size(), pointsBeforeMend);
        // The failure once, then the return once, only after the converter failed again.
        ASSERT_EQ(told.size(), 2u);
        EXPECT_NE(told[0].first.find("; reconnecting"), std::string::npos) << told[0].first;
        EXPECT_GE(told[1].second, 2u);
        EXPECT_EQ(player.status().reconnects, 1u);
    }
}

TEST(EtherDreamStream, ConverterStarvedByALateCallerReportsTheUnderflow) {
    EtherDreamEmulator dac;
    PosixNetTransport net;
    EtherDreamStreamer s(net, quickEtherDream());
    ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
    auto d = drive(s, {makePass(0, 300)});
    ASSERT_TRUE(d.run([&] { return playing(dac); }, kPatienceUs)) << s.error();
    // The buffer holds about 80 ms; the caller goes away for much longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(d.run([&] { return s.state() == EtherDreamStreamer::State::Failed; }, kPatienceUs));
    EXPECT_NE(s.error().find("underflow"), std::string::npos) << s.error();
    EXPECT_TRUE(s.ranDry());  // the converter is there: its player may begin it again at once
    EXPECT_EQ(dac.underflows(), 1);
}

TEST(EtherDreamStream, FillsItsBufferToTheTargetAndNeverOverfills) {
    // The target is 80 ms of points, capped at the buffer less one data packet of 250 points
    // (at 20,000 points/s 1549 points or 77 ms, at 50,000 points/s 31 ms). How near the target
    // the buffer stays over time is the benchmark's to measure (build/bench/net_bench): here the
    // buffer reaches the target, and while the caller polls on it neither runs dry nor overfills.
    const struct {
        std::uint32_t rate;
        int capacity;
    } cases[] = {{1000, 1799}, {20000, 1799}, {50000, 1799}, {100000, 5000}};
    for (const auto& c : cases) {
        const std::uint32_t rate = c.rate;
        SCOPED_TRACE(rate);
        EtherDreamEmulator dac({c.capacity, etherdream::kDefaultMaxPointRate});
        PosixNetTransport net;
        EtherDreamStreamer::Options o = quickEtherDream();
        o.capacity = c.capacity;
        EtherDreamStreamer s(net, o);
        s.setPointRate(rate);
        ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
        auto d = drive(s, {makePass(0, 500)});
        ASSERT_TRUE(d.run([&] { return playing(dac); }, kPatienceUs)) << s.error();
        const int target = s.targetFullness();
        EXPECT_EQ(target, std::min<int>(static_cast<int>(rate) * 80 / 1000,
                                        c.capacity - o.maxPacketPoints));
        ASSERT_TRUE(
            d.run([&] { return dac.status().bufferFullness >= target * 3 / 4; }, kPatienceUs))
            << "the buffer never came near its target of " << target << " points";
        int lowest = 1 << 30;
        int polls = 0;
        d.longestGapUs = 0;
        const auto dataCommands = [&dac] {
            const auto c = dac.commands();
            return std::count(c.begin(), c.end(), etherdream::command::kData);
        };
        const auto commandsBefore = dataCommands();
        const auto pointsBefore = dac.received().size();
        d.run(
            [&] {
                lowest = std::min(lowest, static_cast<int>(dac.status().bufferFullness));
                return ++polls == 400;
            },
            kPatienceUs);
        EXPECT_EQ(polls, 400);
        const auto packets = dataCommands() - commandsBefore;
        const auto points = dac.received().size() - pointsBefore;
        EXPECT_EQ(dac.fullNaks(), 0);
        EXPECT_LE(dac.maxFullness(), dac.options().capacity);
        // A caller that keeps polling is never left dry. One held up by the machine for longer
        // than the buffer lasts (a processor quota that runs out stops it for 100 ms) is: the
        // converter then rightly reports the underflow.
        const std::int64_t bufferUs = static_cast<std::int64_t>(target) * 1000000 / rate;
        if (d.longestGapUs < bufferUs / 2) {
            // Topped up in packets of 5 ms of points (at most a quarter of the target, at most
            // a packet), not a few points at every poll: each packet costs a command, an answer
            // and a wake-up of the player. Smaller ones go out only when the buffer runs low.
            const int worthwhile = std::min({target / 4, static_cast<int>(rate / 200), 250});
            ASSERT_GT(packets, 0);
            EXPECT_GE(static_cast<double>(points) / packets, worthwhile / 2.0);
            EXPECT_GT(lowest, 0);
            EXPECT_EQ(dac.underflows(), 0);
            EXPECT_EQ(s.error(), "");
        } else if (!s.error().empty()) {
            EXPECT_NE(s.error().find("underflow"), std::string::npos) << s.error();
        }
    }
}

TEST(EtherDreamListen, AnnouncementOnLoopbackIsFound) {
    EtherDreamEmulator dac;
    PosixNetTransport net;
    EtherDreamListener listener(net);
    ASSERT_TRUE(listener.open("127.0.0.1", 0)) << listener.error();
    ASSERT_NE(listener.port(), 0);
    sendJunk(listener.port(), 1);  // a stray short datagram first: counted, dropped
    ASSERT_TRUE(dac.announceTo(listener.port()));
    ASSERT_TRUE(dac.announceTo(listener.port()));
    const std::int64_t end = nowUs() + kPatienceUs;
    while (nowUs() < end && listener.found().empty()) {
        listener.poll(nowUs());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    listener.poll(nowUs());
    ASSERT_EQ(listener.found().size(), 1u);  // the same converter twice
    const auto& f = listener.found()[0];
    EXPECT_EQ(f.host, "127.0.0.1");
    EXPECT_EQ(f.broadcast.bufferCapacity, 1799);
    EXPECT_EQ(f.broadcast.maxPointRate, 100000u);
    EXPECT_EQ(f.broadcast.mac, (std::array<std::uint8_t, 6>{0x02, 0x00, 0x5E, 0x10, 0x20, 0x30}));
    EXPECT_EQ(listener.malformed(), 1);
    // A converter that stops announcing itself is forgotten after five seconds.
    listener.poll(f.seenUs + EtherDreamListener::kForgetUs - 1);
    EXPECT_EQ(listener.found().size(), 1u);
    listener.poll(f.seenUs + EtherDreamListener::kForgetUs + 1);
    EXPECT_TRUE(listener.found().empty());
}

TEST(EtherDreamListen, AFloodIsReadABoundedAmountARound) {
    PosixNetTransport net;
    EtherDreamListener listener(net);
    ASSERT_TRUE(listener.open("127.0.0.1", 0)) << listener.error();
    sendJunk(listener.port(), 200);
    const std::int64_t end = nowUs() + kPatienceUs;
    while (nowUs() < end && listener.malformed() == 0) listener.poll(nowUs());
    // One round took what it may and left the rest for the next rounds.
    EXPECT_EQ(listener.malformed(), EtherDreamListener::kDatagramsPerPoll);
}

namespace {

IdnStreamer::Options quickIdn() {
    IdnStreamer::Options o;
    o.responseTimeoutUs = 1000000;  // as quickEtherDream's
    return o;
}

std::vector<idn::Sample> asSamples(const std::vector<NetPoint>& pass,
                                   const ColourLevels& levels = ColourLevels{}) {
    std::vector<idn::Sample> v;
    for (const NetPoint& p : pass) v.push_back(idn::toSample(model::fromGrid(p), levels));
    return v;
}

}  // namespace

TEST(IdnStream, FramesLastTheirSamplesTimesThePointPeriod) {
    struct Case {
        std::uint32_t rate;
        int samples;
        std::uint32_t duration;
        std::size_t datagrams;
    };
    const Case cases[] = {
        {20000, 300, 15000, 2},    // 50 µs a point
        {30000, 1000, 33333, 5},   // 33.3 µs a point: rounded once per frame, not per point
        {100000, 1000, 10000, 5},  // 10 µs a point
        {1000, 20, 20000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " points/s, " + std::to_string(c.samples) +
                     " samples");
        IdnReceiver projector;
        PosixNetTransport net;
        IdnStreamer s(net, quickIdn());
        s.setPointRate(c.rate);
        ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
        const auto pass = makePass(0, c.samples);
        auto d = drive(s, {pass});
        ASSERT_TRUE(d.run([&] { return projector.frames().size() >= 4; }, kPatienceUs))
            << s.error();
        const auto frames = projector.frames();
        EXPECT_EQ(projector.problems(), std::vector<std::string>{});
        EXPECT_LE(projector.largestDatagram(), idn::kMaxPayload);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            EXPECT_EQ(frames[k].samples, asSamples(pass));
            EXPECT_EQ(frames[k].durationUs, c.duration);
            EXPECT_EQ(frames[k].datagrams, static_cast<int>(c.datagrams));
            EXPECT_EQ(frames[k].serviceMode, idn::mode::kGraphicDiscrete);
            // Each frame starts when the one before ends; only a caller held up so long that
            // the streamer fell 100 ms behind makes it start its timing afresh, later.
            if (k > 0) {
                const std::uint32_t gap = frames[k].timestampUs - frames[k - 1].timestampUs;
                if (gap != frames[k - 1].durationUs) {
                    EXPECT_GT(gap, frames[k - 1].durationUs);
                    EXPECT_GT(d.longestGapUs, 50000) << "a frame out of time, the caller on time";
                }
            }
        }
        EXPECT_TRUE(frames[0].configIncluded);
        EXPECT_EQ(s.error(), "");
    }
}

TEST(IdnStream, FramesGoOutByTheirTimingNeverAhead) {
    // Each frame carries the time it is due (the streamer's clock, which is this test's): none
    // may arrive before it, or frames would pile up in the projector. A busy machine only makes
    // frames later; how many a second arrive is the benchmark's to measure (build/bench/net_bench).
    IdnReceiver projector;
    PosixNetTransport net;
    IdnStreamer s(net, quickIdn());
    s.setPointRate(20000);
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    auto d = drive(s, {makePass(0, 200)});  // 10 ms a frame
    std::size_t seen = 0;
    int early = 0;
    ASSERT_TRUE(d.run(
        [&] {
            const auto frames = projector.frames();
            // Seen now, so arrived no later than now: seen before its time means sent before it.
            const auto now = static_cast<std::uint32_t>(nowUs());
            for (; seen < frames.size(); ++seen)
                if (static_cast<std::int32_t>(now - frames[seen].timestampUs) < 0) ++early;
            return seen >= 20;
        },
        kPatienceUs))
        << s.error();
    EXPECT_EQ(early, 0) << "frames arrived before their time";
    EXPECT_EQ(projector.problems(), std::vector<std::string>{});
}

TEST(IdnStream, PassesArriveInOrderAndTheLastRepeats) {
    IdnReceiver projector;
    PosixNetTransport net;
    IdnStreamer s(net, quickIdn());
    s.setPointRate(50000);
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    const std::vector<std::vector<NetPoint>> passes = {makePass(0, 400), makePass(1, 250),
                                                       makePass(2, 900), makePass(3, 300)};
    auto d = drive(s, passes);
    ASSERT_TRUE(d.run(
        [&] {
            const auto f = projector.frames();
            return f.size() >= 2 && f.back().samples == asSamples(passes.back()) &&
                   f[f.size() - 2].samples == asSamples(passes.back());
        },
        kPatienceUs))
        << s.error();
    std::vector<std::vector<idn::Sample>> got, want;
    for (const auto& f : projector.frames()) got.push_back(f.samples);
    for (const auto& p : passes) want.push_back(asSamples(p));
    // Whole frames: each pass at least once, in order, the last one repeated.
    std::size_t at = 0;
    for (std::size_t j = 0; j < want.size(); ++j) {
        int times = 0;
        while (at < got.size() && got[at] == want[j]) ++at, ++times;
        EXPECT_GE(times, 1) << "pass " << j;
    }
    EXPECT_EQ(at, got.size());
    EXPECT_EQ(projector.problems(), std::vector<std::string>{});
}

TEST(IdnStream, CalibratedLevelsGivenThroughTheStreamsFaceReachTheProjector) {
    IdnReceiver projector;
    PosixNetTransport net;
    NetStreamOf<IdnStreamer> s(net, quickIdn());
    s.setPointRate(50000);
    s.setColourLevels(kCalibrated);
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    const std::vector<NetPoint> pass = makePass(0, 400);
    auto d = drive(s, {pass});
    ASSERT_TRUE(d.run([&] { return !projector.frames().empty(); }, kPatienceUs)) << s.error();
    s.stop();
    for (const auto& f : projector.frames()) EXPECT_EQ(f.samples, asSamples(pass, kCalibrated));
}

TEST(IdnStream, ConfigurationIsSentAgainRegularly) {
    IdnReceiver projector;
    PosixNetTransport net;
    IdnStreamer::Options o = quickIdn();
    o.configIntervalUs = 20000;
    IdnStreamer s(net, o);
    s.setPointRate(20000);
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    auto d = drive(s, {makePass(0, 100)});  // 5 ms a frame
    // Sent again, at least four times, over at least 24 frames.
    const auto configs = [&] {
        const auto f = projector.frames();
        return std::count_if(f.begin(), f.end(), [](const auto& x) { return x.configIncluded; });
    };
    ASSERT_TRUE(
        d.run([&] { return projector.frames().size() >= 24 && configs() >= 4; }, kPatienceUs))
        << s.error();
    const auto frames = projector.frames();
    int with = 0;
    std::uint32_t lastConfig = frames[0].timestampUs;
    for (const auto& f : frames) {
        if (!f.configIncluded) {
            // Never more than the interval and one frame without it, unless the caller was held
            // up: the frames it then owes go out at once, by the clock less than the interval.
            if (d.longestGapUs < 20000) {
                EXPECT_LE(f.timestampUs - lastConfig, 20000u + 5000u);
            }
            continue;
        }
        ++with;
        lastConfig = f.timestampUs;
    }
    // Not with every frame: by the interval (a caller held up only makes it rarer).
    EXPECT_LE(with, static_cast<int>(frames.size()) / 3);
    EXPECT_EQ(projector.problems(), std::vector<std::string>{});
}

TEST(IdnStream, RateChangeAltersTheNextFramesDuration) {
    IdnReceiver projector;
    PosixNetTransport net;
    IdnStreamer s(net, quickIdn());
    s.setPointRate(20000);
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    auto d = drive(s, {makePass(0, 200)});
    ASSERT_TRUE(d.run([&] { return projector.frames().size() >= 2; }, kPatienceUs)) << s.error();
    s.setPointRate(40000);
    ASSERT_TRUE(d.run([&] { return projector.frames().back().durationUs == 5000; }, kPatienceUs))
        << s.error();
    const auto frames = projector.frames();
    EXPECT_EQ(frames.front().durationUs, 10000u);
    for (std::size_t k = 1; k < frames.size(); ++k)
        EXPECT_EQ(frames[k].timestampUs - frames[k - 1].timestampUs, frames[k - 1].durationUs);
}

TEST(IdnStream, DiscoveryPicksTheLaserProjectorService) {
    IdnReceiver projector;
    idn::ServiceMap map;
    map.relays.push_back({0, 0, 0, 1, "Relay"});
    map.services.push_back({3, 0x05, 0, 0, "DMX"});
    map.services.push_back({7, idn::kLaserProjectorService, 0, 0, "Laser"});
    projector.setServices(map);
    PosixNetTransport net;
    IdnStreamer s(net, quickIdn());
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    auto d = drive(s);
    ASSERT_TRUE(d.run([&] { return s.state() == IdnStreamer::State::Ready; }, kPatienceUs))
        << s.error();
    EXPECT_EQ(s.serviceId(), 7);
    EXPECT_EQ(s.unit().hostName, "Emulated projector");
    EXPECT_EQ(projector.scanRequests(), 1);
    EXPECT_EQ(projector.serviceMapRequests(), 1);
}

// A dying program's last word to an IDN projector: the channel close and the session close,
// prepared while streaming, from the handler; the projector takes them as the stop does (no
// problem with their sequence numbers), and the streamer sends nothing after them.
TEST(IdnStream, TheLastWordClosesTheChannelAndTheSession) {
    LastWord::setWriter(signalSafeSend);
    IdnReceiver projector;
    PosixNetTransport net;
    IdnStreamer s(net, quickIdn());
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    auto d = drive(s, {makePass(0, 200)});
    ASSERT_TRUE(d.run([&] { return projector.frames().size() >= 2; }, kPatienceUs)) << s.error();
    ASSERT_TRUE(s.sayLastWord());
    EXPECT_FALSE(s.sayLastWord());  // said once
    ASSERT_TRUE(d.run([&] { return projector.sessionCloses() == 1; }, kPatienceUs));
    EXPECT_EQ(projector.channelCloses(), 1);
    const std::size_t frames = projector.frames().size();
    d.passes.push_back(makePass(1, 200));
    d.run([] { return false; }, 30000);
    EXPECT_EQ(projector.frames().size(), frames);
    EXPECT_EQ(projector.problems(), std::vector<std::string>{});
}

TEST(IdnStream, StopClosesTheChannelAndTheSession) {
    IdnReceiver projector;
    PosixNetTransport net;
    IdnStreamer s(net, quickIdn());
    ASSERT_TRUE(s.open("127.0.0.1", projector.port()));
    auto d = drive(s, {makePass(0, 200)});
    ASSERT_TRUE(d.run([&] { return projector.frames().size() >= 2; }, kPatienceUs)) << s.error();
    s.stop();
    ASSERT_TRUE(d.run([&] { return projector.sessionCloses() == 1; }, kPatienceUs));
    EXPECT_EQ(projector.channelCloses(), 1);
    const std::size_t frames = projector.frames().size();
    d.run([] { return false; }, 30000);
    EXPECT_EQ(projector.frames().size(), frames);
    EXPECT_EQ(s.state(), IdnStreamer::State::Ready);
    EXPECT_EQ(projector.problems(), std::vector<std::string>{});
}

TEST(IdnStream, EveryFailureGivesOneErrorInWordsWithoutAHang) {
    struct Case {
        const char* name;
        std::function<void(IdnReceiver&)> before;
        std::function<void(IdnReceiver&)> during;
        const char* words;
        bool deadPort = false;
    };
    const Case cases[] = {
        {"nothing listening", nullptr, nullptr, "port unreachable", true},
        {"silent", [](IdnReceiver& r) { r.setSilent(true); }, nullptr, "did not answer the scan"},
        {"occupied", [](IdnReceiver& r) { r.setUnitStatus(idn::unitstatus::kOccupied); }, nullptr,
         "occupied by other clients"},
        {"offline", [](IdnReceiver& r) { r.setUnitStatus(idn::unitstatus::kOffline); }, nullptr,
         "is offline"},
        {"no laser service", [](IdnReceiver& r) { r.setServices({}); }, nullptr,
         "no laser projector service"},
        {"killed mid-stream", nullptr, [](IdnReceiver& r) { r.shutDown(); }, "port unreachable"},
        {"falls silent mid-stream", nullptr, [](IdnReceiver& r) { r.setSilent(true); },
         "stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdnReceiver projector;
        if (c.before) c.before(projector);
        WaitRecordingTransport net;
        IdnStreamer::Options o = quickIdn();
        o.pingIntervalUs = 30000;
        IdnStreamer s(net, o);
        int reports = 0;
        s.onError = [&](const std::string&) { ++reports; };
        s.open("127.0.0.1", c.deadPort ? test::deadPort(SOCK_DGRAM) : projector.port());
        auto d = drive(s, {makePass(0, 100)});
        const auto failed = [&] { return s.state() == IdnStreamer::State::Failed; };
        if (c.during) {
            ASSERT_TRUE(
                d.run([&] { return projector.frames().size() >= 2 || failed(); }, kPatienceUs));
            ASSERT_FALSE(failed()) << s.error();
            c.during(projector);
        }
        ASSERT_TRUE(d.run(failed, kPatienceUs)) << "no error";
        EXPECT_NE(s.error().find(c.words), std::string::npos) << s.error();
        EXPECT_FALSE(s.poll(nowUs()));
        d.run([] { return false; }, 20000);
        EXPECT_EQ(reports, 1);
        EXPECT_LT(d.longestPollUs, 20000);
        EXPECT_LE(net.longestWaitMs, 20);
    }
}

TEST(IdnScan, UnitsAreFoundByTheirIdAndForgottenWhenTheyFallSilent) {
    IdnReceiver left("127.0.0.1", 0, 0x61, "Stage left");
    IdnReceiver right("127.0.0.1", 0, 0x62, "Stage right");
    PosixNetTransport net;
    IdnScanner scanner(net);
    ASSERT_TRUE(
        scanner.open({{"127.0.0.1", left.port()}, {"127.0.0.1", right.port()}}, "127.0.0.1"))
        << scanner.error();
    // Junk from a third peer is counted, never taken for a unit.
    sendJunk(scanner.port(), 3);
    std::int64_t now = 0;
    const auto end = nowUs() + kPatienceUs;
    while (scanner.found().size() < 2 && nowUs() < end) {
        scanner.poll(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(scanner.found().size(), 2u);
    const IdnScanner::Found* l = scanner.unit("01-02005e405061");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->name, "Stage left");
    EXPECT_EQ(l->host, "127.0.0.1");
    EXPECT_EQ(l->port, left.port());
    ASSERT_NE(scanner.unit("01-02005e405062"), nullptr);
    EXPECT_EQ(scanner.unit("01-02005e405062")->name, "Stage right");
    EXPECT_EQ(scanner.malformed(), 3u);
    // One scan a second, not one a poll.
    const int scans = left.scanRequests();
    for (int k = 0; k < 50; ++k) scanner.poll(now + 1000 * k);
    EXPECT_EQ(left.scanRequests(), scans);
    // The left unit falls silent: after 5 s without an answer it is forgotten, the right one
    // stays.
    left.setSilent(true);
    for (now = 1000000; now <= 6500000; now += 250000) {
        scanner.poll(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(scanner.unit("01-02005e405061"), nullptr);
    EXPECT_NE(scanner.unit("01-02005e405062"), nullptr);
}

TEST(NetTransport, SendingToAVanishedPeerGivesAnErrorNotASignal) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    PosixNetTransport net;
    NetResult r;
    auto stream = net.connectTcp({"127.0.0.1", ntohs(a.sin_port)}, r);
    ASSERT_TRUE(stream) << r.error;
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(stream->pollConnected(100).ok());
    ::close(peer);
    ::close(listener);
    // The first send after the peer closed still goes out (and is answered with a reset); a
    // later one would raise SIGPIPE without MSG_NOSIGNAL and end this test program.
    const std::uint8_t byte = '?';
    NetResult sent;
    for (int k = 0; k < 100 && sent.status != NetStatus::Failed; ++k) {
        sent = stream->send(&byte, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sent.status, NetStatus::Failed);
    EXPECT_FALSE(sent.error.empty());
    std::uint8_t buffer[8];
    const NetResult got = stream->receive(buffer, sizeof buffer, 10);
    EXPECT_TRUE(got.status == NetStatus::Failed || got.status == NetStatus::Closed);
}

TEST(NetTransport, NamesAndAddressesResolveWithoutTheNetwork) {
    PosixNetTransport net;
    NetAddress a;
    ASSERT_TRUE(net.resolve("127.0.0.1", 7765, a).ok());
    EXPECT_EQ(a, (NetAddress{"127.0.0.1", 7765}));
    ASSERT_TRUE(net.resolve("localhost", 7255, a).ok());  // from the hosts file
    EXPECT_EQ(a, (NetAddress{"127.0.0.1", 7255}));
    ASSERT_TRUE(net.resolve("::1", 1, a).ok());
    EXPECT_EQ(a.text(), "[::1]:1");
    NetResult r;
    EXPECT_FALSE(net.openUdp({"not an address", 0}, r));
    EXPECT_NE(r.error.find("not a numeric address"), std::string::npos) << r.error;
    auto udp = net.openUdp({"127.0.0.1", 0}, r);
    ASSERT_TRUE(udp) << r.error;
    EXPECT_EQ(udp->localAddress().host, "127.0.0.1");
    EXPECT_NE(udp->localAddress().port, 0);
}
