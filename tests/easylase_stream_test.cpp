// The EasyLase USB converter played by the frame scheduler (FramePlayer over EasyLaseStream):
// frames in order at the converter's pace with the rate and TTL word each was made with, the hold
// time, stops that win over frames handed over before them, a converter that takes nothing, the
// last word of a dying program, and the records of a real run byte for byte those of a
// simulation. Most tests step the player on a clock of their own; those on its thread wait for
// what they check, never time it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimRig.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "model/Grid.h"
#include "output/ColourCalibration.h"
#include "output/Easylase.h"
#include "output/FramePlayer.h"
#include "output/NetStream.h"
#include "output/UsbConverter.h"
#include "output/usb/EasyLaseStream.h"

using namespace lumivex;

namespace {

// Far longer than anything takes on an idle machine: a bound, never a measure.
constexpr auto kPatience = std::chrono::seconds(10);

bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A driver library that records every call that writes (a frame as "frame X BYTES RATE", X the
// first record's grid X) and the threads that called it; its status is the test's to set.
class RecordingLibrary final : public EasyLaseLibrary {
public:
    struct Written {
        std::vector<std::uint8_t> records;
        std::uint16_t rate = 0;
        std::uint16_t ttl = 0;
        bool operator==(const Written&) const = default;
    };
    std::atomic<int> status{1};
    int EasyLaseGetCardNum() override { return 1; }
    int EasyLaseGetStatus(int* card) override {
        seen();
        *card = 0;
        return status.load();
    }
    void EasyLaseWriteFrame(int*, const uint8_t* buffer, int32_t bytes, uint16_t rate) override {
        std::lock_guard<std::mutex> lock(mutex_);
        seenLocked();
        const int x = bytes >= 2 ? (buffer[0] | buffer[1] << 8) / 16 : -1;
        calls_.push_back("frame " + std::to_string(x) + " " + std::to_string(bytes) + " " +
                         std::to_string(rate));
        written_.push_back({std::vector<std::uint8_t>(buffer, buffer + bytes), rate, 0});
    }
    void EasyLaseWriteTTL(int*, uint16_t* ttl) override {
        std::lock_guard<std::mutex> lock(mutex_);
        seenLocked();
        calls_.push_back("ttl " + std::to_string(*ttl));
        if (!written_.empty() && calls_.size() >= 2 && calls_[calls_.size() - 2][0] == 'f')
            written_.back().ttl = *ttl;
    }
    void EasyLaseStop(int32_t*) override {
        std::lock_guard<std::mutex> lock(mutex_);
        seenLocked();
        calls_.push_back("stop");
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<Written> written() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    std::size_t frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_.size();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    // How many threads have called the library.
    std::size_t threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.size();
    }

private:
    void seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        seenLocked();
    }
    void seenLocked() {
        const auto id = std::this_thread::get_id();
        for (const auto& t : threads_)
            if (t == id) return;
        threads_.push_back(id);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<Written> written_;
    std::vector<std::thread::id> threads_;
};

// A frame of `points` grid points at X = Y = tag, lit red or blanked, with its rate and TTL word.
model::FramePtr frame(std::uint8_t tag, int points, std::uint32_t rate = 10000,
                      std::uint16_t ttl = 5, bool lit = true) {
    model::Frame f;
    f.points.assign(static_cast<std::size_t>(points),
                    model::fromGrid({tag, tag, static_cast<std::uint8_t>(lit ? 2 : 1)}));
    f.rate = rate;
    f.ttl = ttl;
    return std::make_shared<const model::Frame>(std::move(f));
}

// The player stepped on the test's clock: at() moves the clock and takes one round.
struct Rig {
    RecordingLibrary library;
    std::int64_t clockUs = 0;
    FramePlayer player{std::make_unique<NetStreamOf<EasyLaseStream>>(library),
                       [this] { return clockUs; }};
    Rig() {
        EXPECT_TRUE(player.open("USB EasyLase", 0));
        player.setPointRate(10000);
    }
    void at(std::int64_t us) {
        clockUs = us;
        player.step();
    }
    FramePlayer::State state() const { return player.status().state; }
};

}  // namespace

TEST(EasyLaseStream, WritesEachFrameWithItsRateAndTtlAtTheConvertersPace) {
    Rig rig;
    rig.library.status = 0;  // busy playing: nothing may be written
    ASSERT_TRUE(rig.player.offer(frame(1, 100, 12000, 3)));
    rig.at(0);
    // The frame waits for the converter; no second is taken behind it until it has gone.
    EXPECT_FALSE(rig.player.offer(frame(2, 100, 12000, 4)));
    rig.at(1000);
    EXPECT_TRUE(rig.library.calls().empty());
    rig.library.status = 1;
    rig.at(2000);
    ASSERT_TRUE(rig.player.offer(frame(2, 100, 11000, 4)));
    rig.at(3000);
    EXPECT_TRUE(rig.player.offer(frame(3, 0)));  // an empty frame is taken, and not written
    rig.at(4000);
    // A frame holds 1250 records: the points beyond are left out.
    ASSERT_TRUE(rig.player.offer(frame(4, 1300, 12000, 6)));
    rig.at(5000);
    EXPECT_EQ(rig.library.calls(),
              (std::vector<std::string>{"frame 1 800 12000", "ttl 3", "frame 2 800 11000", "ttl 4",
                                        "frame 4 10000 12000", "ttl 6"}));
    EXPECT_EQ(rig.state(), FramePlayer::State::Playing);
    EXPECT_TRUE(rig.player.mayBeLit());
}

TEST(EasyLaseStream, PlaysOnThroughAShortStallAndStopsTheConverterAfterTheHoldTime) {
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
        ASSERT_TRUE(rig.player.offer(frame(1, 150)));
        rig.at(0);
        ASSERT_EQ(rig.library.frames(), 1u);
        rig.library.clear();
        rig.at(c.stallUs);
        if (c.stopped) {
            EXPECT_EQ(rig.library.calls(), (std::vector<std::string>{"stop", "ttl 0"}));
            EXPECT_EQ(rig.state(), FramePlayer::State::Held);
            EXPECT_FALSE(rig.player.mayBeLit());
            // The next frame plays again.
            ASSERT_TRUE(rig.player.offer(frame(2, 150)));
            rig.at(c.stallUs + 1000);
            EXPECT_EQ(rig.library.frames(), 2u);
            EXPECT_EQ(rig.state(), FramePlayer::State::Playing);
        } else {
            EXPECT_TRUE(rig.library.calls().empty());
            EXPECT_EQ(rig.state(), FramePlayer::State::Playing);
            EXPECT_TRUE(rig.player.mayBeLit());
        }
    }
}

TEST(EasyLaseStream, AStopDropsEveryFrameHandedOverBeforeIt) {
    // From the show (Stop, BLACKOUT: a park) and from any other thread (the watchdog, a remote
    // BLACKOUT: an emergency stop).
    for (const bool emergency : {false, true}) {
        SCOPED_TRACE(emergency ? "emergency stop" : "park");
        Rig rig;
        ASSERT_TRUE(rig.player.offer(frame(1, 100)));
        rig.at(0);
        rig.library.status = 0;
        ASSERT_TRUE(rig.player.offer(frame(2, 100)));  // waits for the busy converter
        rig.at(1000);
        rig.player.offerLatest(frame(3, 100));  // in the mailbox behind it
        rig.library.clear();
        if (emergency)
            std::thread([&] { rig.player.emergencyStop(); }).join();
        else
            rig.player.park();
        rig.library.status = 1;
        for (std::int64_t t = 2000; t <= 10000; t += 1000) rig.at(t);
        EXPECT_EQ(rig.library.calls(), (std::vector<std::string>{"stop", "ttl 0"}));
        EXPECT_EQ(rig.library.frames(), 1u);
        EXPECT_FALSE(rig.player.mayBeLit());
        EXPECT_EQ(rig.state(), FramePlayer::State::Idle);
        // Stopped, with nothing written since: another stop leaves the converter alone.
        rig.library.clear();
        rig.player.park();
        rig.at(11000);
        EXPECT_TRUE(rig.library.calls().empty());
    }
}

TEST(EasyLaseStream, AConverterThatTakesNothingIsNamedAndDoesNotHoldUpTheShow) {
    Rig rig;
    rig.library.status = 0;
    // Frames of 100 points, 10 ms at 10,000 points/s, offered as the show makes them: each is
    // taken once the one before was dropped, after its length and the hold time.
    const std::int64_t dropUs = 10000 + EasyLaseStream::kHoldUs;
    int taken = 0;
    std::int64_t t = 0;
    for (; t <= 1500000; t += 1000) {
        if (rig.player.offer(frame(1, 100))) ++taken;
        rig.at(t);
    }
    EXPECT_GE(taken, static_cast<int>(1500000 / (dropUs + 1000)));
    EXPECT_LE(taken, static_cast<int>(1500000 / dropUs) + 1);
    EXPECT_EQ(rig.state(), FramePlayer::State::NoFrames);
    EXPECT_TRUE(rig.library.calls().empty());
    // Once it takes frames again, it plays.
    rig.library.status = 1;
    for (int k = 0; k < 5; ++k, t += 1000) {
        rig.player.offer(frame(2, 100));
        rig.at(t);
    }
    EXPECT_GE(rig.library.frames(), 1u);
    EXPECT_EQ(rig.state(), FramePlayer::State::Playing);
}

TEST(EasyLaseStream, EndingThePlayerStopsAConverterThatPlays) {
    // One never stopped may play on from before the program started: it is stopped.
    {
        RecordingLibrary never;
        {
            FramePlayer player(std::make_unique<NetStreamOf<EasyLaseStream>>(never),
                               [] { return std::int64_t{0}; });
            ASSERT_TRUE(player.open("USB EasyLase", 0));
            player.step();
            EXPECT_TRUE(never.calls().empty());
        }
        EXPECT_EQ(never.calls(), (std::vector<std::string>{"stop", "ttl 0"}));
    }
    RecordingLibrary library;
    {
        FramePlayer player(std::make_unique<NetStreamOf<EasyLaseStream>>(library), steadyUs);
        ASSERT_TRUE(player.open("USB EasyLase", 0));
        player.start();
        ASSERT_TRUE(until([&] { return player.offer(frame(1, 10)); }));
        ASSERT_TRUE(until([&] { return library.frames() == 1; }));
    }
    const auto calls = library.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"stop", "ttl 0"}));
}

TEST(EasyLaseStream, TheLastWordStopsTheConverterFromTheThreadThatDrivesItOrThroughThatThread) {
    // A crash on the thread that drives the stream (inside the library, say): it stops the
    // converter itself before it returns.
    {
        Rig rig;
        ASSERT_TRUE(rig.player.offer(frame(1, 100)));
        rig.at(0);
        rig.library.clear();
        rig.player.sayLastWord();
        EXPECT_EQ(rig.library.calls(), (std::vector<std::string>{"stop", "ttl 0"}));
    }
    // From another thread (a signal handler's) while the player's thread plays: that thread
    // sends the stop (the library is called from one thread alone), and no frame after it.
    RecordingLibrary library;
    FramePlayer player(std::make_unique<NetStreamOf<EasyLaseStream>>(library), steadyUs);
    ASSERT_TRUE(player.open("USB EasyLase", 0));
    player.start();
    ASSERT_TRUE(until([&] {
        player.offer(frame(1, 10));
        return library.frames() >= 3;
    }));
    std::thread([&] { player.sayLastWord(); }).join();
    ASSERT_TRUE(until([&] {
        const auto calls = library.calls();
        return calls.size() >= 2 && calls.back() == "ttl 0";
    }));
    EXPECT_EQ(library.threads(), 1u);
}

namespace {
struct NoEvents final : EventPump {
    void processMessages() override {}
    void pollOperator() override {}
};

// The USB converter of a simulation (the show sends each frame) or of a real run (the
// scheduler's thread does), fed the same passes.
struct UsbRig {
    TForm1 form;
    OutputState state;
    RecordingLibrary library;
    Easylase usb{form, state, library};
    UsbConverter converter{usb};
    NoEvents events;
    UsbRig(bool threaded, bool asOutput) {
        state.portBase = asOutput ? OutputState::kDefaultPortBase : kUsbPortBase;
        usb.check();
        converter.setOutput(asOutput);
        if (threaded) converter.playFromThread(library, events, steadyUs);
    }
};

struct Pass {
    std::vector<model::GridPoint> points;
    int ppsPosition;
    int switchValue;
    ColourCalibration calibration;
};

std::vector<Pass> passes() {
    std::vector<Pass> out;
    // Every colour code (the blank bit, the three channels, bit 16 and the bits above it) at
    // the grid's corners and edges, uncalibrated.
    Pass codes{{}, 1200, 0x1A5, {}};
    for (int c = 0; c < 256; ++c)
        codes.points.push_back({static_cast<std::uint8_t>(c % 2 ? 255 - c : c),
                                static_cast<std::uint8_t>(c % 3 ? c : 255),
                                static_cast<std::uint8_t>(c)});
    out.push_back(codes);
    // Calibrated levels and a colour shift.
    Pass calibrated = codes;
    calibrated.ppsPosition = 2000;
    calibrated.switchValue = 7;
    calibrated.calibration.channels = {{{100, 0, 10}, {50, 20, 0}, {0, 0, 40}}};
    calibrated.calibration.powerLimit = 80;
    calibrated.calibration.shift = 3;
    out.push_back(calibrated);
    // More points than a frame holds: the first 1250 go, their colours shifted among them.
    Pass longPass{{}, 3000, 255, {}};
    longPass.calibration.shift = -7;
    for (int k = 0; k < 1300; ++k)
        longPass.points.push_back(
            {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k / 7),
             static_cast<std::uint8_t>(k % 5 == 0 ? 1 : 2 << (k % 3) | (k & 16))});
    out.push_back(longPass);
    // A rate beyond 16 bits goes as the converter's 16-bit word, as ever.
    Pass fast{{{10, 20, 14}, {30, 40, 1}}, 7000, 256, {}};
    out.push_back(fast);
    return out;
}
}  // namespace

TEST(EasyLaseStream, ARealRunWritesTheRecordsOfASimulationByteForByte) {
    for (const bool asOutput : {false, true}) {
        SCOPED_TRACE(asOutput ? "an output beside another choice" : "the port menu's choice");
        UsbRig sim(false, asOutput), real(true, asOutput);
        // However slowly the test goes, the converter is not stopped for the hold time between
        // the passes.
        real.converter.holdForDialog(true);
        const std::vector<Pass> all = passes();
        for (std::size_t k = 0; k < all.size(); ++k) {
            for (UsbRig* rig : {&sim, &real}) {
                rig->state.switchValue = all[k].switchValue;
                rig->converter.setPointRate(all[k].ppsPosition);
                rig->converter.setCalibration(all[k].calibration);
                rig->converter.beginPass();
                for (const model::GridPoint& p : all[k].points)
                    rig->converter.point(p.x, p.y, p.colour);
                rig->converter.endPass();
            }
            // An output hands over its newest pass without waiting: each is let go first.
            ASSERT_TRUE(until([&] { return real.library.frames() == k + 1; }));
        }
        const auto simWritten = sim.library.written();
        ASSERT_EQ(simWritten.size(), all.size());
        EXPECT_EQ(real.library.written(), simWritten);
        EXPECT_EQ(simWritten[2].records.size(), 10000u);
        EXPECT_EQ(simWritten[3].rate, static_cast<std::uint16_t>(70000));
        EXPECT_EQ(simWritten[0].ttl, 0xA5);
        // Each frame and then its TTL word, nothing between.
        const auto calls = real.library.calls();
        ASSERT_EQ(calls.size(), 2 * all.size());
        for (std::size_t k = 0; k < calls.size(); ++k)
            EXPECT_EQ(calls[k].substr(0, 3), k % 2 ? "ttl" : "fra");
        EXPECT_TRUE(real.converter.mayBeLit());
        // A Stop stops the converter from the scheduler's thread.
        real.converter.halt();
        ASSERT_TRUE(until([&] { return real.library.calls().size() == calls.size() + 2; }));
        EXPECT_EQ(real.library.calls().back(), "ttl 0");
        EXPECT_EQ(real.library.threads(), 1u);
    }
}

TEST(EasyLaseStream, ThePortPanelSaysWhenTheConverterStoppedByItselfOrTakesNoFrames) {
    struct Case {
        const char* name;
        int status;       // the converter's
        bool showGoesOn;  // the show makes pass after pass, or only the first
        const char* note;
    } cases[] = {
        {"no new frame for the hold time", 1, false,
         "USB EasyLase: no new frame for 250 ms; stopped, dark"},
        {"a converter that takes none", 0, true, "USB EasyLase takes no frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLibrary library;
        library.status = c.status;
        // The player's clock runs a millisecond every 200 µs of the test's, once the show began.
        std::atomic<std::int64_t> clockUs{0};
        std::atomic<bool> ticking{true}, going{false};
        std::thread ticker([&] {
            while (ticking) {
                if (going) clockUs += 1000;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        {
            test::SimRig rig;
            rig.form().EasyLaseUSB1.click();
            rig.app->usb.check();  // the converter is found with the USB converter chosen
            Converters& converters = rig.app->converters;
            converters.playUsbFromThread(library, rig.events, [&] { return clockUs.load(); });
            UsbConverter& usb = converters.usb();
            usb.setPointRate(1000);  // 10,000 points/s: 100 points last 10 ms
            auto pass = [&] {
                usb.beginPass();
                for (int k = 0; k < 100; ++k) usb.point(k, k, 2);
                usb.endPass();
            };
            pass();
            EXPECT_EQ(converters.frameConverterNote(), "");
            going = true;
            EXPECT_TRUE(until([&] {
                if (c.showGoesOn) pass();
                return converters.frameConverterNote() == c.note;
            }));
            EXPECT_EQ(library.frames(), c.status == 1 ? 1u : 0u);
            // The note is the chosen converter's.
            rig.app->state.portBase = OutputState::kDefaultPortBase;
            EXPECT_EQ(converters.frameConverterNote(), "");
        }
        ticking = false;
        ticker.join();
    }
}
