// Real MIDI timing input: MIDI timecode and MIDI clock sent by a sender of the test's own
// through a dummy JACK server reach the window thread in order, with their arrival times, and
// decode to what was sent. Where no JACK server can start, skipped with a message. How close
// the decoded tempo comes on the wall clock is the benchmark's (bench/midi_timing_bench).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "DummyJack.h"
#include "music/MidiTime.h"
#include "platform/linux/RtMidiInput.h"

using namespace lumivex;
using namespace lumivex::test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
constexpr auto kPatience = 20s;

struct Timed {
    std::vector<uint8_t> bytes;
    int64_t atUs;
};

// The eight quarter frames of a label at 25 fps (rate code 1), from the timecode layout.
std::vector<std::vector<unsigned char>> quarterFrames(int h, int m, int s, int f) {
    const int nib[8] = {f & 15, f >> 4, s & 15, s >> 4,
                        m & 15, m >> 4, h & 15, (h >> 4) | (1 << 1)};
    std::vector<std::vector<unsigned char>> out;
    for (int i = 0; i < 8; ++i) out.push_back({0xF1, static_cast<unsigned char>(i << 4 | nib[i])});
    return out;
}

int findDevice(RtMidiInput& input) {
    for (int i = 0; i < input.deviceCount(); ++i)
        if (input.productName(i).find("lumivex-timing") != std::string::npos) return i;
    return -1;
}
}  // namespace

TEST(RtMidiInput, TimecodeAndClockThroughADummyJackServer) {
    if (::access("/dev/snd/seq", R_OK) == 0)
        GTEST_SKIP() << "SKIPPED: this machine has an ALSA sequencer: the JACK test was skipped";
    DummyJack server("timing");
    if (server.pid < 0) GTEST_SKIP() << "SKIPPED: jackd is not installed";
    auto out = server.sender("lumivex-timing", "out", kPatience);
    if (!out) GTEST_SKIP() << "SKIPPED: the dummy JACK server did not start here";

    RtMidiInput input;
    ASSERT_EQ(input.service(), "JACK");
    const int device = findDevice(input);
    ASSERT_GE(device, 0) << "the sending port is not listed";
    std::vector<uint32_t> shortMessages;
    std::vector<Timed> timing;
    ASSERT_TRUE(input.open(device, [&](uint32_t m) { shortMessages.push_back(m); }));
    input.start();
    const auto pump = [&](auto done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
            input.deliverQueued();
        }
    };

    // Without a timing receiver, timecode and clock pulses are not taken (as always), whereas
    // Start still reaches the short-message receiver. The connection takes a moment: a control
    // change is sent until one arrives.
    std::vector<unsigned char> probe{0xB0, 7, 100}, pulse{0xF8}, start{0xFA}, stop{0xFC};
    const auto deadline = Clock::now() + kPatience;
    while (shortMessages.empty() && Clock::now() < deadline) {
        out->sendMessage(&probe);
        pump([&] { return !shortMessages.empty(); }, 200ms);
    }
    ASSERT_FALSE(shortMessages.empty()) << "nothing arrived from the sending port";
    shortMessages.clear();
    out->sendMessage(&pulse);
    out->sendMessage(&quarterFrames(0, 0, 0, 0)[0]);
    out->sendMessage(&start);
    out->sendMessage(&probe);
    pump([&] { return shortMessages.size() >= 2; }, kPatience);
    EXPECT_EQ(shortMessages, (std::vector<uint32_t>{0xFA, 0xB0 | 7u << 8 | 100u << 16}));

    input.setTimingReceiver([&](const uint8_t* b, size_t n, int64_t at) {
        timing.push_back({std::vector<uint8_t>(b, b + n), at});
    });
    // A full frame at 01:00:00:00, three runs of quarter frames from there (paced as a master
    // at 25 fps would, a quarter frame every 10 ms), then four beats of clock at 125 BPM.
    std::vector<unsigned char> full{0xF0, 0x7F, 0x7F, 0x01, 0x01, 1 << 5 | 1, 0, 0, 0, 0xF7};
    out->sendMessage(&full);
    for (int run = 0; run < 3; ++run)
        for (auto& qf : quarterFrames(1, 0, 0, 2 * run)) {
            out->sendMessage(&qf);
            std::this_thread::sleep_for(10ms);
        }
    out->sendMessage(&start);
    for (int i = 0; i < 96; ++i) {
        out->sendMessage(&pulse);
        std::this_thread::sleep_for(20ms);
    }
    out->sendMessage(&stop);
    pump([&] { return !timing.empty() && timing.back().bytes == std::vector<uint8_t>{0xFC}; },
         kPatience);
    ASSERT_FALSE(timing.empty());
    ASSERT_EQ(timing.back().bytes, std::vector<uint8_t>{0xFC}) << "the clock's Stop did not arrive";

    MtcDecoder mtc;
    MidiClockTempo clock;
    std::vector<MtcDecoder::Position> positions;
    int64_t previous = 0;
    for (const Timed& t : timing) {
        EXPECT_GE(t.atUs, previous) << "arrival times run backwards";
        previous = t.atUs;
        std::optional<MtcDecoder::Position> p;
        if (t.bytes[0] == 0xF0) p = mtc.sysex(t.bytes.data(), t.bytes.size());
        if (t.bytes[0] == 0xF1 && t.bytes.size() == 2) p = mtc.quarterFrame(t.bytes[1]);
        if (p) positions.push_back(*p);
        if (t.bytes.size() == 1) clock.message(t.bytes[0], t.atUs);
    }
    // The full frame, then a position at every quarter frame from the end of the first run.
    ASSERT_EQ(positions.size(), 1u + 17u);
    EXPECT_TRUE(positions[0].locate);
    EXPECT_EQ(formatTimecode(positions[0].label()), "01:00:00:00");
    const int64_t hour = 25 * 3600;
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_EQ(positions[i].quarterFrames, 4 * hour + 6 + static_cast<int64_t>(i)) << i;
    EXPECT_EQ(formatTimecode(positions.back().label()), "01:00:00:05");
    EXPECT_EQ(clock.pulses(), 96);
    EXPECT_FALSE(clock.playing());
    ASSERT_TRUE(clock.bpm());
    EXPECT_GT(*clock.bpm(), 0);

    // Without a receiver again, nothing more is taken.
    input.setTimingReceiver(nullptr);
    const size_t before = timing.size();
    out->sendMessage(&pulse);
    out->sendMessage(&probe);
    shortMessages.clear();
    pump([&] { return !shortMessages.empty(); }, kPatience);
    EXPECT_EQ(timing.size(), before);
    input.close();
}
