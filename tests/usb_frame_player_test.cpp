// The USB converter played from a thread of its own: frames in order at the converter's pace, the
// hold time, stops that win over frames handed over before them, a converter that takes nothing.
// The player's clock is the test's own; the thread's rounds are waited for, never timed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/UsbFramePlayer.h"

using namespace lumivex;

namespace {

// Far longer than anything takes on an idle machine: a bound, never a measure.
constexpr auto kPatience = std::chrono::seconds(10);

// A driver library that records every call; its status is the test's to set.
class RecordingLibrary final : public EasyLaseLibrary {
public:
    std::atomic<int> status{1};
    int EasyLaseGetCardNum() override { return 1; }
    int EasyLaseGetStatus(int* card) override {
        *card = 0;
        return status.load();
    }
    void EasyLaseWriteFrame(int*, const uint8_t* buffer, int32_t bytes, uint16_t rate) override {
        record("frame " + std::to_string(buffer[0]) + " " + std::to_string(bytes) + " " +
               std::to_string(rate));
    }
    void EasyLaseWriteTTL(int*, uint16_t* ttl) override { record("ttl " + std::to_string(*ttl)); }
    void EasyLaseStop(int32_t*) override { record("stop"); }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    void record(std::string s) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(s));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A frame of `points` records whose first byte is `tag`; lit or dark.
std::vector<std::uint8_t> frame(std::uint8_t tag, int points, bool lit = true) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(points) * 8, 0);
    for (int k = 0; k < points; ++k) {
        f[static_cast<std::size_t>(k) * 8] = tag;
        f[static_cast<std::size_t>(k) * 8 + 4] = lit ? 255 : 0;
    }
    return f;
}

struct Rig {
    RecordingLibrary library;
    std::atomic<std::int64_t> clockUs{0};
    UsbFramePlayer player{library, [this] { return clockUs.load(); }};

    bool offer(const std::vector<std::uint8_t>& f, std::uint16_t rate = 10000,
               std::uint16_t ttl = 5) {
        return player.offer(f.data(), static_cast<std::int32_t>(f.size()), rate, ttl);
    }
    // Until the condition holds, or false after the patience.
    bool until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Moves the clock and waits until the thread has done two whole rounds on it.
    void at(std::int64_t us) {
        clockUs.store(us);
        const auto r = player.rounds();
        ASSERT_TRUE(until([&] { return player.rounds() >= r + 2; }));
    }
};

}  // namespace

TEST(UsbFramePlayer, WritesEachFrameWithItsRateAndTtlAtTheConvertersPace) {
    Rig rig;
    rig.library.status = 0;  // busy playing: nothing may be written
    ASSERT_TRUE(rig.offer(frame(1, 100), 12000, 3));
    // The first frame waits for the converter; the second waits in the mailbox; no third.
    ASSERT_TRUE(rig.until([&] { return rig.offer(frame(2, 100), 12000, 4); }));
    EXPECT_FALSE(rig.offer(frame(3, 100)));
    rig.at(1000);
    EXPECT_TRUE(rig.library.calls().empty());
    rig.library.status = 1;
    ASSERT_TRUE(rig.until([&] { return rig.player.framesWritten() == 2; }));
    EXPECT_EQ(rig.library.calls(), (std::vector<std::string>{"frame 1 800 12000", "ttl 3",
                                                             "frame 2 800 12000", "ttl 4"}));
    EXPECT_EQ(rig.player.state(), UsbFramePlayer::State::Playing);
    EXPECT_TRUE(rig.player.mayBeLit());
}

TEST(UsbFramePlayer, PlaysOnThroughAShortStallAndStopsTheConverterAfterTheHoldTime) {
    // A frame of 150 points at 10,000 points/s lasts 15 ms; the hold time counts from its end.
    struct Case {
        const char* name;
        bool dialog;           // a modal box holds the window thread
        std::int64_t stallUs;  // since the frame was written
        bool stopped;
    } cases[] = {
        {"a stall shorter than the hold time", false, 15000 + 240000, false},
        {"a stall longer than the hold time", false, 15000 + 260000, true},
        {"a dialog, however long", true, 10000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.player.holdForDialog(c.dialog);
        ASSERT_TRUE(rig.offer(frame(1, 150)));
        ASSERT_TRUE(rig.until([&] { return rig.player.framesWritten() == 1; }));
        rig.library.clear();
        rig.at(c.stallUs);
        if (c.stopped) {
            EXPECT_EQ(rig.library.calls(), (std::vector<std::string>{"stop", "ttl 0"}));
            EXPECT_EQ(rig.player.state(), UsbFramePlayer::State::Held);
            EXPECT_FALSE(rig.player.mayBeLit());
            // The next frame plays again.
            ASSERT_TRUE(rig.offer(frame(2, 150)));
            ASSERT_TRUE(rig.until([&] { return rig.player.framesWritten() == 2; }));
            EXPECT_EQ(rig.player.state(), UsbFramePlayer::State::Playing);
        } else {
            EXPECT_TRUE(rig.library.calls().empty());
            EXPECT_EQ(rig.player.state(), UsbFramePlayer::State::Playing);
            EXPECT_TRUE(rig.player.mayBeLit());
        }
    }
}

TEST(UsbFramePlayer, AStopDropsEveryFrameHandedOverBeforeIt) {
    // From the window thread (Stop, BLACKOUT) and from any other (a crash, the watchdog).
    for (const bool emergency : {false, true}) {
        SCOPED_TRACE(emergency ? "emergency stop" : "stop");
        Rig rig;
        ASSERT_TRUE(rig.offer(frame(1, 100)));
        ASSERT_TRUE(rig.until([&] { return rig.player.framesWritten() == 1; }));
        rig.library.status = 0;
        ASSERT_TRUE(rig.offer(frame(2, 100)));  // waits for the busy converter
        ASSERT_TRUE(rig.until([&] { return rig.offer(frame(3, 100)); }));  // in the mailbox
        rig.library.clear();
        if (emergency) {
            // It waits (a bounded while) for the thread to have stopped the converter.
            std::thread other([&] { rig.player.emergencyStop(); });
            other.join();
        } else {
            rig.player.stop();
        }
        ASSERT_TRUE(rig.until([&] { return rig.library.calls().size() >= 2; }));
        rig.library.status = 1;
        rig.at(1000);
        rig.at(2000);
        EXPECT_EQ(rig.library.calls(), (std::vector<std::string>{"stop", "ttl 0"}));
        EXPECT_EQ(rig.player.framesWritten(), 1u);
        EXPECT_FALSE(rig.player.mayBeLit());
        EXPECT_EQ(rig.player.state(), UsbFramePlayer::State::Idle);
    }
}

TEST(UsbFramePlayer, AConverterThatTakesNothingDoesNotHoldUpTheShow) {
    Rig rig;
    rig.library.status = 0;
    ASSERT_TRUE(rig.offer(frame(1, 100)));  // 10 ms at 10,000 points/s
    ASSERT_TRUE(rig.until([&] { return rig.offer(frame(2, 100)); }));
    EXPECT_FALSE(rig.offer(frame(3, 100)));
    // Beyond the frame's length and the hold time the frame is dropped and the next one taken.
    rig.at(10000 + UsbFramePlayer::kHoldUs + 1000);
    EXPECT_TRUE(rig.until([&] { return rig.offer(frame(3, 100)); }));
    EXPECT_EQ(rig.player.state(), UsbFramePlayer::State::Away);
    EXPECT_TRUE(rig.library.calls().empty());
}

TEST(UsbFramePlayer, EndingThePlayerStopsAConverterThatPlays) {
    RecordingLibrary library;
    {
        UsbFramePlayer player(library, [] { return std::int64_t{0}; });
        const auto f = frame(1, 10);
        ASSERT_TRUE(player.offer(f.data(), static_cast<std::int32_t>(f.size()), 10000, 0));
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (player.framesWritten() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(player.framesWritten(), 1u);
    }
    const auto calls = library.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"stop", "ttl 0"}));
}
