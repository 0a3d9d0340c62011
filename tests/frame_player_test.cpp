// The frame converters' player: it repeats the last frame through a stall of the window thread
// shorter than the hold time and blanks after it, stops at once on a park or an emergency stop
// (from any thread) and never plays a frame handed over before the park, and reconnects a
// failed converter by itself with a growing pause, resuming the show.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GridFrames.h"
#include "output/FramePlayer.h"
#include "output/NetStream.h"
#include "output/StatusLog.h"

using namespace lumivex;

namespace {

// A converter that plays frames at its point rate on the time poll() is given, repeating the
// last one, and records what it was told. It fails on poll() when told to, and refuses to open
// while it is away.
struct FakeConverter {
    std::mutex m;
    std::deque<std::vector<NetPoint>> queue;  // the front one plays
    std::int64_t frameStartUs = 0;
    std::uint32_t rate = 20000;
    bool failNextPoll = false;
    bool dry = false;  // the failure is the converter running out of points
    bool away = false;
    bool busy = false;       // takes nothing: no frame begins, none is taken
    std::int64_t began = 0;  // frames begun, repeats not counted (what it took)
    std::vector<std::int64_t> opens;
    std::vector<std::string> hosts;
    std::vector<std::int64_t> stops;
    std::vector<std::vector<NetPoint>> submitted;
    std::int64_t now = 0;
    std::string error;
};

class FakeStream final : public NetStream {
public:
    explicit FakeStream(FakeConverter& c) : c_(c) {}
    bool open(const std::string& host, std::uint16_t) override {
        std::lock_guard<std::mutex> l(c_.m);
        c_.opens.push_back(c_.now);
        c_.hosts.push_back(host);
        if (c_.away) c_.error = "connection refused";
        return !c_.away;
    }
    void setPointRate(std::uint32_t pps) override {
        std::lock_guard<std::mutex> l(c_.m);
        c_.rate = pps;
    }
    bool submit(const model::Frame& frame) override {
        const std::vector<NetPoint> pass = test::gridOf(frame);
        std::lock_guard<std::mutex> l(c_.m);
        if (c_.queue.empty()) {
            c_.frameStartUs = c_.now;
            if (!c_.busy) ++c_.began;
        }
        c_.queue.push_back(pass);
        c_.submitted.push_back(pass);
        return true;
    }
    bool needsMore() const override {
        std::lock_guard<std::mutex> l(c_.m);
        return c_.queue.size() <= 1;
    }
    bool poll(std::int64_t nowUs) override {
        std::lock_guard<std::mutex> l(c_.m);
        c_.now = nowUs;
        if (c_.failNextPoll) {
            c_.failNextPoll = false;
            c_.error = "the converter ran out of points (buffer underflow)";
            return false;
        }
        // The frame playing ends after its points; the next one (if any) follows.
        if (c_.busy) c_.frameStartUs = nowUs;
        while (!c_.busy && c_.queue.size() > 1) {
            const std::int64_t us =
                static_cast<std::int64_t>(c_.queue.front().size()) * 1000000 / c_.rate;
            if (nowUs - c_.frameStartUs < us) break;
            c_.frameStartUs += us;
            c_.queue.pop_front();
            ++c_.began;
        }
        return true;
    }
    void stop() override {
        std::lock_guard<std::mutex> l(c_.m);
        c_.stops.push_back(c_.now);
        c_.queue.clear();
    }
    void close() override {
        std::lock_guard<std::mutex> l(c_.m);
        c_.queue.clear();
    }
    const std::string& error() const override { return c_.error; }
    bool ranDry() const override { return c_.dry; }
    std::int64_t taken() const override {
        std::lock_guard<std::mutex> l(c_.m);
        return c_.began;
    }
    void setOnError(std::function<void(const std::string&)>) override {}

private:
    FakeConverter& c_;
};

std::vector<NetPoint> frame(std::uint8_t tag, std::size_t points = 300) {
    return std::vector<NetPoint>(points, NetPoint{tag, tag, 2});
}

// A player stepped on a clock of the test's own.
struct SteppedRig {
    FakeConverter converter;
    std::int64_t now = 0;
    FramePlayer player{std::make_unique<FakeStream>(converter), [this] { return now; }};
    SteppedRig() {
        EXPECT_TRUE(player.open("dac", 1));
        player.setPointRate(20000);
    }
    // Steps every 0.5 ms for ms milliseconds.
    void run(int ms) {
        for (int i = 0; i < ms * 2; ++i) {
            now += 500;
            {
                std::lock_guard<std::mutex> l(converter.m);
                converter.now = now;
            }
            player.step();
        }
    }
    // Offers a frame every millisecond (as a show's passes come) for ms milliseconds.
    void play(int ms) {
        for (int i = 0; i < ms; ++i) {
            player.offer(test::shared(frame(1)));
            run(1);
        }
    }
    void setBusy(bool busy) {
        std::lock_guard<std::mutex> l(converter.m);
        converter.busy = busy;
    }
    std::size_t stops() {
        std::lock_guard<std::mutex> l(converter.m);
        return converter.stops.size();
    }
};

}  // namespace

TEST(FramePlayer, RepeatsTheLastFrameThroughAShortStallAndBlanksAfterTheHoldTime) {
    // A 300-point frame lasts 15 ms at 20,000 points/s.
    struct Case {
        const char* name;
        int stallMs;
        bool blanks;
    } cases[] = {
        {"a stall of 200 ms is invisible", 200, false},
        {"a stall of 300 ms blanks the beam", 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SteppedRig rig;
        ASSERT_TRUE(rig.player.offer(test::shared(frame(1))));
        rig.run(20);
        ASSERT_TRUE(rig.player.offer(test::shared(frame(2))));
        rig.run(c.stallMs);  // the window thread hands over nothing
        EXPECT_EQ(rig.stops(), c.blanks ? 1u : 0u);
        EXPECT_EQ(rig.player.mayBeLit(), !c.blanks);
        EXPECT_EQ(rig.player.status().state,
                  c.blanks ? FramePlayer::State::Held : FramePlayer::State::Playing);
        // The next frame plays again either way.
        ASSERT_TRUE(rig.player.offer(test::shared(frame(3))));
        rig.run(1);
        EXPECT_EQ(rig.converter.submitted.back(), frame(3));
        EXPECT_TRUE(rig.player.mayBeLit());
        EXPECT_EQ(rig.player.status().state, FramePlayer::State::Playing);
    }
}

TEST(FramePlayer, ADialogHoldsTheLastFramePastTheHoldTime) {
    SteppedRig rig;
    ASSERT_TRUE(rig.player.offer(test::shared(frame(1))));
    rig.player.holdForDialog(true);
    rig.run(2000);
    EXPECT_EQ(rig.stops(), 0u);
    rig.player.holdForDialog(false);
    rig.run(300);
    EXPECT_EQ(rig.stops(), 1u);
}

TEST(FramePlayer, TakesOneFrameBehindTheOnePlayingAndNoMore) {
    SteppedRig rig;
    ASSERT_TRUE(rig.player.offer(test::shared(frame(1))));
    ASSERT_TRUE(rig.player.offer(test::shared(frame(2))));  // behind the one playing
    EXPECT_FALSE(rig.player.wantsFrame());
    EXPECT_FALSE(rig.player.offer(test::shared(frame(3))));
    rig.run(16);  // frame 1 has played: frame 2 plays, a third may follow
    EXPECT_TRUE(rig.player.offer(test::shared(frame(3))));
    EXPECT_EQ(rig.converter.submitted.size(), 3u);
}

TEST(FramePlayer, AParkOrAnEmergencyStopStopsTheConverterAndDropsWhatWasHandedOver) {
    for (const bool emergency : {false, true}) {
        SCOPED_TRACE(emergency ? "emergency stop" : "park");
        SteppedRig rig;
        ASSERT_TRUE(rig.player.offer(test::shared(frame(1))));
        ASSERT_TRUE(rig.player.offer(test::shared(frame(2))));
        rig.run(1);
        if (emergency) {
            std::thread([&] { rig.player.emergencyStop(); }).join();
            rig.player.step();
        } else {
            rig.player.park();
        }
        EXPECT_EQ(rig.stops(), 1u);
        EXPECT_FALSE(rig.player.mayBeLit());
        const std::size_t submitted = rig.converter.submitted.size();
        rig.run(100);
        EXPECT_EQ(rig.converter.submitted.size(), submitted);  // nothing plays again by itself
        EXPECT_EQ(rig.stops(), 1u);                            // and nothing blanks twice
    }
}

TEST(FramePlayer, ReconnectsWithAGrowingPauseAndResumesTheShow) {
    SteppedRig rig;
    ASSERT_TRUE(rig.player.offer(test::shared(frame(1))));
    rig.run(10);
    rig.converter.away = true;
    rig.converter.failNextPoll = true;
    const std::int64_t failedAt = rig.now + 500;
    // The window thread goes on handing over frames at their pace meanwhile.
    std::uint8_t tag = 2;
    for (int ms = 0; ms < 9000; ms += 15) {
        rig.player.offer(test::shared(frame(tag++)));
        rig.run(15);
    }
    const FramePlayer::Status away = rig.player.status();
    EXPECT_EQ(away.state, FramePlayer::State::Reconnecting);
    EXPECT_EQ(away.why, "connection refused");
    EXPECT_FALSE(rig.player.mayBeLit());
    // Attempts 0.5 s after the failure, then after 1, 2, 4 and 5 s (the longest pause).
    const std::vector<std::int64_t> pauses = {500000, 1000000, 2000000, 4000000};
    ASSERT_GE(rig.converter.opens.size(), 5u);  // the first open, then the attempts
    std::int64_t expected = failedAt;
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        expected += pauses[i];
        EXPECT_NEAR(static_cast<double>(rig.converter.opens[i + 1]), static_cast<double>(expected),
                    1000)
            << "attempt " << i + 1;
    }
    // Back: at the next attempt the latest frame plays at once, and the show goes on.
    rig.converter.away = false;
    const std::size_t attempts = rig.converter.opens.size();
    while (rig.converter.opens.size() == attempts) rig.run(1);
    EXPECT_EQ(rig.converter.submitted.back(), frame(static_cast<std::uint8_t>(tag - 1)));
    EXPECT_LE(rig.now - failedAt, 9000000 + 5000000);  // within the longest pause
    EXPECT_EQ(rig.player.status().state, FramePlayer::State::Playing);
    EXPECT_EQ(rig.player.status().reconnects, 1u);
    EXPECT_TRUE(rig.player.mayBeLit());
    rig.player.offer(test::shared(frame(200)));
    rig.run(30);
    EXPECT_EQ(rig.converter.submitted.back(), frame(200));
}

TEST(FramePlayer, AConverterThatRanDryIsBegunAgainAtOnceButNotOverAndOver) {
    SteppedRig rig;
    ASSERT_TRUE(rig.player.offer(test::shared(frame(1))));
    rig.run(10);
    rig.converter.dry = true;
    const auto failAt = [&] {
        rig.converter.failNextPoll = true;
        rig.run(1);
        return rig.now;
    };
    const std::int64_t first = failAt();
    rig.run(2);
    ASSERT_EQ(rig.converter.opens.size(), 2u);  // the first open and the restart
    EXPECT_LE(rig.converter.opens[1] - first, 1000);
    // Dry again a moment later: now it waits as for an absent converter.
    rig.player.offer(test::shared(frame(2)));
    rig.run(5);
    const std::int64_t second = failAt();
    rig.run(600);
    ASSERT_EQ(rig.converter.opens.size(), 3u);
    EXPECT_NEAR(static_cast<double>(rig.converter.opens[2] - second), 500000, 1000);
}

TEST(FramePlayer, AConverterThatMovedIsSoughtAtItsNewAddress) {
    SteppedRig rig;
    ASSERT_TRUE(rig.player.offer(test::shared(frame(1))));
    rig.run(10);
    rig.converter.failNextPoll = true;
    rig.converter.away = true;
    rig.run(10);
    rig.player.retarget("10.1.2.3");  // its announcement came from there
    rig.converter.away = false;
    rig.run(600);
    ASSERT_GE(rig.converter.hosts.size(), 2u);
    EXPECT_EQ(rig.converter.hosts.front(), "dac");
    EXPECT_EQ(rig.converter.hosts.back(), "10.1.2.3");
}

TEST(FramePlayer, OnItsOwnThreadNeverPlaysAFrameHandedOverBeforeAPark) {
    // The window thread hands over frames as fast as they are taken while another thread parks
    // and stops; after each park, the converter plays only frames handed over after it. Run it
    // under ThreadSanitizer too (see README).
    FakeConverter converter;
    std::atomic<std::int64_t> clockUs{0};
    FramePlayer player(std::make_unique<FakeStream>(converter), [&] { return clockUs.load(); });
    ASSERT_TRUE(player.open("dac", 1));
    player.start();
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            clockUs += 100;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::thread emergencies([&] {
        for (int i = 0; i < 50 && !done; ++i) {
            player.emergencyStop();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (std::uint8_t round = 1; round <= 40; ++round) {
        for (int i = 0; i < 20; ++i) {
            if (!player.offer(test::shared(frame(round, 10)))) player.waitForRoom(1);
        }
        player.park();
        // Whatever the player does now, no frame of this round may reach the converter.
        std::size_t after;
        {
            std::lock_guard<std::mutex> l(converter.m);
            after = converter.submitted.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        std::lock_guard<std::mutex> l(converter.m);
        for (std::size_t k = after; k < converter.submitted.size(); ++k)
            ASSERT_NE(converter.submitted[k][0].x, round) << "a frame played after its park";
    }
    done = true;
    emergencies.join();
    ticker.join();
}

namespace {

// A converter whose streamer starts a pass at a given time itself: it records each pass with its
// due time and when it was handed over.
class AligningFakeStream final : public NetStream {
public:
    struct Handed {
        std::vector<NetPoint> pass;
        std::int64_t dueUs, atUs;
    };
    AligningFakeStream(std::vector<Handed>& handed, std::int64_t& now)
        : handed_(handed), now_(now) {}
    bool open(const std::string&, std::uint16_t) override { return true; }
    void setPointRate(std::uint32_t) override {}
    bool submit(const model::Frame& frame) override { return submitAt(frame, -1); }
    bool submitAt(const model::Frame& frame, std::int64_t dueUs) override {
        const std::vector<NetPoint> pass = test::gridOf(frame);
        handed_.push_back({pass, dueUs, now_});
        return true;
    }
    bool alignsFrames() const override { return true; }
    bool needsMore() const override { return true; }
    bool poll(std::int64_t) override { return true; }
    void stop() override {}
    void close() override {}
    const std::string& error() const override { return error_; }
    void setOnError(std::function<void(const std::string&)>) override {}

private:
    std::vector<Handed>& handed_;
    std::int64_t& now_;
    std::string error_;
};

}  // namespace

TEST(FramePlayer, AStampedFrameIsDueItsLatencyAfterItsStamp) {
    // A converter that cannot start a frame at a time of its own is handed it when it is due;
    // one that can is handed it at once, with the time.
    constexpr std::int64_t kLatency = FramePlayer::Options{}.latencyUs;
    {
        SCOPED_TRACE("handed over when due");
        SteppedRig rig;
        rig.run(10);
        const std::int64_t stamp = rig.now;
        ASSERT_TRUE(rig.player.offer(test::shared(frame(1), stamp)));
        rig.run(static_cast<int>(kLatency / 1000) - 1);
        EXPECT_TRUE(rig.converter.submitted.empty());
        rig.run(1);
        ASSERT_EQ(rig.converter.submitted.size(), 1u);
        EXPECT_EQ(rig.converter.submitted[0], frame(1));
        EXPECT_TRUE(rig.player.mayBeLit());
    }
    {
        SCOPED_TRACE("of frames due together, the latest");
        SteppedRig rig;
        // Due within one round of the player: the first would last no time at all.
        ASSERT_TRUE(rig.player.offer(test::shared(frame(1), rig.now + 100)));
        ASSERT_TRUE(rig.player.offer(test::shared(frame(2), rig.now + 300)));
        rig.run(static_cast<int>(kLatency / 1000) + 1);
        ASSERT_EQ(rig.converter.submitted.size(), 1u);
        EXPECT_EQ(rig.converter.submitted[0], frame(2));
    }
    {
        SCOPED_TRACE("a converter that aligns frames itself");
        std::vector<AligningFakeStream::Handed> handed;
        std::int64_t now = 5000;
        FramePlayer player(std::make_unique<AligningFakeStream>(handed, now), [&] { return now; });
        ASSERT_TRUE(player.open("dac", 1));
        ASSERT_TRUE(player.offer(test::shared(frame(1), 4000)));
        now += 500;
        ASSERT_TRUE(player.offer(test::shared(frame(2), 4000 + 15000)));
        ASSERT_EQ(handed.size(), 2u);
        EXPECT_EQ(handed[0].dueUs, 4000 + kLatency);
        EXPECT_EQ(handed[0].atUs, 5000);  // at once, long before it is due
        EXPECT_EQ(handed[1].dueUs, 19000 + kLatency);
    }
}

TEST(FramePlayer, StampedFramesKeepTheHoldTimeFromWhenTheyAreDueAndAParkDropsThem) {
    constexpr std::int64_t kLatencyMs = FramePlayer::Options{}.latencyUs / 1000;
    {
        SCOPED_TRACE("hold time of a frame handed over long before it is due");
        std::vector<AligningFakeStream::Handed> handed;
        std::int64_t now = 0;
        FramePlayer player(std::make_unique<AligningFakeStream>(handed, now), [&] { return now; });
        ASSERT_TRUE(player.open("dac", 1));
        player.setPointRate(20000);
        ASSERT_TRUE(player.offer(test::shared(frame(1), now)));
        ASSERT_EQ(handed.size(), 1u);
        // Due at the latency; 15 ms long; held 250 ms more: dark only after that.
        const std::int64_t darkUs = kLatencyMs * 1000 + 15000 + 250000;
        for (; now < darkUs - 10000; now += 500) player.step();
        EXPECT_TRUE(player.mayBeLit());
        for (; now < darkUs + 10000; now += 500) player.step();
        EXPECT_FALSE(player.mayBeLit());
        EXPECT_EQ(player.status().state, FramePlayer::State::Held);
    }
    {
        SCOPED_TRACE("park");
        SteppedRig rig;
        ASSERT_TRUE(rig.player.offer(test::shared(frame(1), rig.now)));
        rig.run(10);
        rig.player.park();
        rig.run(static_cast<int>(kLatencyMs) * 2);
        EXPECT_TRUE(rig.converter.submitted.empty());
        EXPECT_FALSE(rig.player.mayBeLit());
    }
}

TEST(FramePlayer, AConverterOfferedFramesThatItDoesNotTakeIsNamedWithinASecond) {
    // A converter that answers busy for ever takes nothing: from the first frame on (it never
    // plays), or after it played for a while. Either way it is not said to play; a second after
    // it was first offered a frame it did not take, it is said to take no frames; once it takes
    // frames again it plays.
    for (const bool fromStart : {true, false}) {
        SCOPED_TRACE(fromStart ? "busy from the start" : "busy after 200 ms of play");
        SteppedRig rig;
        if (!fromStart) {
            rig.play(200);
            EXPECT_EQ(rig.player.status().state, FramePlayer::State::Playing);
        }
        rig.setBusy(true);
        rig.play(950);
        EXPECT_NE(rig.player.status().state, FramePlayer::State::NoFrames);
        // One that never took a frame never played.
        if (fromStart) {
            EXPECT_EQ(rig.player.status().state, FramePlayer::State::Connecting);
        }
        rig.play(100);
        EXPECT_EQ(rig.player.status().state, FramePlayer::State::NoFrames);
        // It stays so while it takes nothing; then it plays again.
        rig.play(3000);
        EXPECT_EQ(rig.player.status().state, FramePlayer::State::NoFrames);
        rig.setBusy(false);
        rig.play(50);
        EXPECT_EQ(rig.player.status().state, FramePlayer::State::Playing);
    }
    // A converter that repeats its last frame by itself takes nothing new while nothing new is
    // offered: that is no refusal (the hold time blanks it), nor is a dialog's long hold.
    SteppedRig rig;
    rig.play(100);
    rig.player.holdForDialog(true);
    rig.run(2000);
    EXPECT_EQ(rig.player.status().state, FramePlayer::State::Playing);
}

TEST(FramePlayer, AReconnectedConverterPlaysAgainOnlyOnceItTakesFrames) {
    // It fails, answers again at once, but takes nothing (an emergency stop it keeps, a
    // converter that hangs): not back, however long; then it takes frames and is back.
    SteppedRig rig;
    rig.play(100);
    {
        std::lock_guard<std::mutex> l(rig.converter.m);
        rig.converter.failNextPoll = true;
        rig.converter.busy = true;
    }
    rig.play(5);
    EXPECT_EQ(rig.player.status().state, FramePlayer::State::Reconnecting);
    rig.play(2000);  // reconnected after 0.5 s
    EXPECT_GE(rig.converter.opens.size(), 2u);
    EXPECT_EQ(rig.player.status().reconnects, 0u);
    EXPECT_NE(rig.player.status().state, FramePlayer::State::Playing);
    rig.setBusy(false);
    rig.play(50);
    EXPECT_EQ(rig.player.status().state, FramePlayer::State::Playing);
    EXPECT_EQ(rig.player.status().reconnects, 1u);
}

TEST(StatusLog, TellsEachFailureOnceAndPlaysAgainOnlyWhenPointsFlow) {
    using S = FramePlayer::State;
    struct Step {
        S state;
        const char* why;
        const char* line;  // what standard error is told, "" nothing
    };
    const Step steps[] = {
        {S::Connecting, "", ""},
        {S::Playing, "", ""},
        {S::Reconnecting, "no answer", "dac: no answer; reconnecting"},
        // Answering again is not playing again, nor is failing once more.
        {S::Connecting, "", ""},
        {S::Reconnecting, "emergency stop", ""},
        {S::Connecting, "", ""},
        {S::Idle, "", ""},
        {S::Playing, "", "dac: plays again"},
        {S::Held, "", ""},
        {S::Playing, "", ""},
        {S::NoFrames, "", "dac: takes no frames"},
        {S::Reconnecting, "unplugged", "dac: unplugged; reconnecting"},
        {S::NoFrames, "", ""},
        {S::Playing, "", "dac: plays again"},
    };
    StatusLog log;
    for (const Step& s : steps) {
        FramePlayer::Status status;
        status.state = s.state;
        status.why = s.why;
        EXPECT_EQ(log.told("dac", status), s.line) << static_cast<int>(s.state) << " " << s.why;
    }
}
