// LTC from a JACK audio port: an LTC recording made with libltc's encoder is played into the
// program's LTC input port through a dummy JACK server by a player client of the test's own, and
// decodes to the frames recorded, at the rate they were recorded at. Skipped, with a message,
// where no JACK server can start.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <ltc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "DummyJack.h"
#include "music/MidiTime.h"
#include "platform/linux/JackLtcInput.h"

using namespace lumivex;
using namespace lumivex::test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
// An LTC recording of frames from 00:00:10:00 on, as 8-bit unsigned samples in a file.
std::string recordLtc(double fps, LTC_TV_STANDARD standard, int sampleRate, int frames) {
    const std::string path = "/tmp/lumivex-ltc-" + std::to_string(::getpid()) + ".raw";
    LTCEncoder* e = ltc_encoder_create(sampleRate, fps, standard, 0);
    SMPTETimecode start{};
    std::snprintf(start.timezone, sizeof start.timezone, "+0000");
    start.secs = 10;
    ltc_encoder_set_timecode(e, &start);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < frames; ++i) {
        ltc_encoder_encode_frame(e);
        ltcsnd_sample_t* samples = nullptr;
        const int n = ltc_encoder_get_bufferptr(e, &samples, 1);
        out.write(reinterpret_cast<const char*>(samples), n);
        ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
    return path;
}

// A JACK client that plays a recording once from an output port.
struct Player {
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<float> samples;
    std::atomic<size_t> at{0};
    explicit Player(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        for (int c; (c = in.get()) != EOF;)
            samples.push_back((static_cast<float>(c) - 128.f) / 128.f);
        client = jack_client_open("lumivex-ltc-player", JackNoStartServer, nullptr);
        if (!client) return;
        port = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &Player::process, this);
    }
    ~Player() {
        if (client) jack_client_close(client);
    }
    static int process(jack_nframes_t n, void* self) {
        auto* me = static_cast<Player*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(me->port, n));
        size_t at = me->at.load();
        for (jack_nframes_t i = 0; i < n; ++i)
            out[i] = at < me->samples.size() ? me->samples[at++] : 0.f;
        me->at = at;
        return 0;
    }
};
}  // namespace

TEST(JackLtcInput, DecodesAnLtcRecordingPlayedIntoItsPort) {
    DummyJack server("ltc");
    if (server.pid < 0) GTEST_SKIP() << "SKIPPED: jackd is not installed";
    const auto deadline = Clock::now() + 20s;
    while (!DummyJack::listens() && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
    if (!DummyJack::listens()) GTEST_SKIP() << "SKIPPED: the dummy JACK server did not start here";

    struct Case {
        const char* what;
        double fps;
        LTC_TV_STANDARD standard;
        FrameRate rate;
    } cases[] = {
        {"25 fps", 25, LTC_TV_625_50, FrameRate::Fps25},
        {"30 fps", 30, LTC_TV_525_60, FrameRate::Fps30},
        {"24 fps", 24, LTC_TV_FILM_24, FrameRate::Fps24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JackLtcInput input;
        std::vector<MtcDecoder::Position> got;
        std::string why;
        ASSERT_TRUE(input.open(
            [&](const LtcInput::Frame& f) {
                auto p = ltcPosition(Timecode{f.hours, f.minutes, f.seconds, f.frames}, f.dropFrame,
                                     f.samplesPerFrame, f.sampleRate);
                ASSERT_TRUE(p) << "a frame that cannot be";
                got.push_back(*p);
            },
            why))
            << why;
        const int frames = static_cast<int>(c.fps * 2);
        Player player(recordLtc(c.fps, c.standard, 48000, frames));
        ASSERT_TRUE(player.client) << "the player did not reach the server";
        ASSERT_EQ(jack_activate(player.client), 0);
        ASSERT_EQ(jack_connect(player.client, "lumivex-ltc-player:out", input.portName().c_str()),
                  0);
        const auto until = Clock::now() + 20s;
        while (player.at < player.samples.size() && Clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            input.deliverQueued();
        }
        std::this_thread::sleep_for(100ms);
        input.deliverQueued();
        // All but the first frame or two (the decoder locks onto the signal) come, in order,
        // at the recorded rate, ending with the last recorded frame.
        ASSERT_GE(got.size(), static_cast<size_t>(frames - 2));
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rate, c.rate) << i;
            if (i > 0) {
                EXPECT_EQ(got[i].quarterFrames - got[i - 1].quarterFrames, 4) << i;
            }
        }
        // The last frame read is the last recorded, or the one before it: a frame is told
        // once the signal after it is heard, and the recording ends in silence.
        const int64_t end = frameNumber(Timecode{0, 0, 10, 0, c.rate}) + frames;
        const int64_t last = got.back().quarterFrames / 4;
        EXPECT_TRUE(last == end || last == end - 1)
            << formatTimecode(got.back().label()) << " after the last frame";
        EXPECT_EQ(got.front().quarterFrames / 4 + static_cast<int64_t>(got.size()) - 1, last);
        input.close();
        std::remove(("/tmp/lumivex-ltc-" + std::to_string(::getpid()) + ".raw").c_str());
    }
}
