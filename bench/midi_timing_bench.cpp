// MIDI clock and timecode on the wall clock: a sender thread paces clock pulses (and quarter
// frames) with real sleeps through a dummy JACK server; the program's MIDI input stamps them as
// they arrive and the decoders turn them into a tempo and a timecode. Reports, for several
// tempos, how far the decoded BPM lies from the sender's after 4 and after 8 beats, and how far
// the decoded timecode lies behind the sender's at each quarter frame (in frames). Prints
// "SKIPPED: ..." where no JACK server can start.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "DummyJack.h"
#include "music/MidiTime.h"
#include "platform/linux/RtMidiInput.h"

using namespace lumivex;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}
}  // namespace

int main() {
    test::DummyJack server("bench");
    auto out = server.sender("lumivex-timing", "out", 20s);
    if (!out) {
        std::printf("SKIPPED: no dummy JACK server could start (jackd missing or refused)\n");
        return 0;
    }
    RtMidiInput input;
    int device = -1;
    for (int i = 0; i < input.deviceCount(); ++i)
        if (input.productName(i).find("lumivex-timing") != std::string::npos) device = i;
    if (device < 0 || !input.open(device, [](uint32_t) {})) {
        std::printf("SKIPPED: the sending port could not be opened\n");
        return 0;
    }
    input.start();
    struct Got {
        std::vector<uint8_t> bytes;
        int64_t atUs;
    };
    std::vector<Got> got;
    input.setTimingReceiver([&](const uint8_t* b, size_t n, int64_t at) {
        got.push_back({std::vector<uint8_t>(b, b + n), at});
    });
    // Let the connection settle: pulses until one arrives.
    std::vector<unsigned char> pulse{0xF8}, start{0xFA};
    for (int i = 0; i < 400 && got.empty(); ++i) {
        out->sendMessage(&pulse);
        std::this_thread::sleep_for(50ms);
        input.deliverQueued();
    }
    if (got.empty()) {
        std::printf("SKIPPED: nothing arrived through the dummy JACK server\n");
        return 0;
    }

    std::printf("MIDI clock through JACK (dummy, 256 frames at 48 kHz: 5.3 ms cycles)\n");
    std::printf("%8s %14s %14s\n", "BPM", "err@4beats", "err@8beats");
    for (double bpm : {60.0, 100.0, 120.0, 128.0, 140.0, 155.0, 174.0}) {
        got.clear();
        MidiClockTempo clock;
        std::thread sender([&] {
            out->sendMessage(&start);
            const auto t0 = Clock::now();
            const double pulseUs = 60e6 / (bpm * 24);
            for (int i = 1; i <= 24 * 8; ++i) {
                std::this_thread::sleep_until(
                    t0 + std::chrono::microseconds(static_cast<int64_t>(pulseUs * i)));
                out->sendMessage(&pulse);
            }
        });
        double at4 = NAN, at8 = NAN;
        size_t seen = 0;
        int pulses = 0;
        const auto giveUp = Clock::now() + 30s;
        while (pulses < 24 * 8 && Clock::now() < giveUp) {
            std::this_thread::sleep_for(2ms);
            input.deliverQueued();
            for (; seen < got.size(); ++seen) {
                clock.message(got[seen].bytes[0], got[seen].atUs);
                if (got[seen].bytes[0] == 0xF8) ++pulses;
                if (pulses == 24 * 4 && std::isnan(at4) && clock.bpm()) at4 = *clock.bpm() - bpm;
            }
        }
        sender.join();
        if (clock.bpm()) at8 = *clock.bpm() - bpm;
        std::printf("%8.1f %+14.3f %+14.3f\n", bpm, at4, at8);
    }

    // Timecode: 25 fps for 4 s; at each decoded position, how far it lies behind the time the
    // sender began (in frames).
    got.clear();
    std::vector<int64_t> sentUs;
    std::thread sender([&] {
        const auto t0 = Clock::now();
        int f = 0;
        for (int q = 0; q < 400; ++q) {
            const int piece = q % 8;
            if (piece == 0 && q > 0) f += 2;
            const int s = f / 25, fr = f % 25;
            const int nib[8] = {fr & 15, fr >> 4, s & 15, s >> 4, 0, 0, 0, 1 << 1};
            std::vector<unsigned char> m{0xF1, static_cast<unsigned char>(piece << 4 | nib[piece])};
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * q));
            out->sendMessage(&m);
        }
    });
    const int64_t t0 = nowUs();
    MtcDecoder mtc;
    std::vector<double> lagFrames;
    size_t seen = 0;
    while (seen < 400 && nowUs() - t0 < 10'000'000) {
        std::this_thread::sleep_for(1ms);
        input.deliverQueued();
        const int64_t now = nowUs();
        for (; seen < got.size(); ++seen)
            if (got[seen].bytes[0] == 0xF1)
                if (auto p = mtc.quarterFrame(got[seen].bytes[1]))
                    lagFrames.push_back(static_cast<double>(now - t0) / 40000.0 -
                                        static_cast<double>(p->quarterFrames) / 4.0);
    }
    sender.join();
    std::sort(lagFrames.begin(), lagFrames.end());
    if (!lagFrames.empty())
        std::printf(
            "MTC 25 fps: decoded timecode behind the sender, in frames: median %.3f, "
            "99%% %.3f, most %.3f (%zu positions)\n",
            lagFrames[lagFrames.size() / 2], lagFrames[lagFrames.size() * 99 / 100],
            lagFrames.back(), lagFrames.size());
    input.close();
    return 0;
}
