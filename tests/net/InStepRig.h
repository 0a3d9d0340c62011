#pragma once
// Several frame converters fed the same show in one process, for the tests and the benchmark of
// playing in step: emulated Ether Dreams and IDN projectors on 127.0.0.1, each played by a
// FramePlayer on its own thread, and one show loop that hands every player the same frames
// stamped with one show clock, at the point rate.
//
// Each frame tells which it is by its first two points (x 0 then x 1; y the frame's number, low
// byte then high byte), every other point has x of 2 or more: a frame cut short after its first
// point is not taken for another. Where each frame began is read from
// the converters: an Ether Dream's by its own playback clock (the play time of the frame's first
// point, from the points it took and its rate), an IDN projector's by the arrival of the frame.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "GridFrames.h"
#include "net/EtherDreamEmulator.h"
#include "net/IdnReceiver.h"
#include "output/FramePlayer.h"
#include "output/NetStream.h"
#include "output/ShowClock.h"
#include "output/net/EtherDreamStreamer.h"
#include "output/net/IdnStreamer.h"
#include "platform/linux/PosixNetTransport.h"

namespace lumivex::test {

inline std::int64_t steadyNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class InStepRig {
public:
    enum class Kind { EtherDream, Idn };
    static constexpr std::uint32_t kRate = 20000;

    // The players' shared latency and the Ether Dreams' buffers: as in the program by default.
    // Tests on a machine busy with other work give the converters deeper buffers (a player
    // held up for longer than its converter's buffer lets it run dry, and begins it again).
    struct Options {
        std::int64_t latencyUs = FramePlayer::Options{}.latencyUs;
        std::int64_t etherDreamBufferUs = EtherDreamStreamer::Options{}.targetBufferUs;
        int etherDreamCapacity = etherdream::kDefaultCapacity;
    };

    explicit InStepRig(const std::vector<Kind>& kinds) : InStepRig(kinds, Options{}) {}
    InStepRig(const std::vector<Kind>& kinds, Options options) : options_(options) {
        FramePlayer::Options playerOptions;
        playerOptions.latencyUs = options.latencyUs;
        for (const Kind kind : kinds) {
            auto out = std::make_unique<Output>();
            out->kind = kind;
            std::unique_ptr<NetStream> stream;
            std::uint16_t port = 0;
            if (kind == Kind::EtherDream) {
                EtherDreamEmulator::Options dacOptions;
                dacOptions.capacity = options.etherDreamCapacity;
                out->dac = std::make_unique<EtherDreamEmulator>(dacOptions);
                out->dac->setMarker([](const etherdream::DacPoint& p) {
                    return p.x == model::gridX(0) || p.x == model::gridX(1);
                });
                port = out->dac->port();
                EtherDreamStreamer::Options streamOptions;
                streamOptions.capacity = options.etherDreamCapacity;
                streamOptions.targetBufferUs = options.etherDreamBufferUs;
                stream =
                    std::make_unique<NetStreamOf<EtherDreamStreamer>>(transport_, streamOptions);
            } else {
                out->projector = std::make_unique<IdnReceiver>();
                port = out->projector->port();
                stream = std::make_unique<NetStreamOf<IdnStreamer>>(transport_);
            }
            out->player =
                std::make_unique<FramePlayer>(std::move(stream), steadyNowUs, playerOptions);
            out->player->setPointRate(kRate);
            out->player->open("127.0.0.1", port);
            out->player->start();
            outputs_.push_back(std::move(out));
        }
    }

    // Frame k: 300 to 499 points (15 to 25 ms), so that the frames do not all last alike.
    static std::vector<NetPoint> frame(std::uint32_t k) {
        const std::size_t n = 300 + (k * 37) % 200;
        std::vector<NetPoint> points(n);
        points[0] = {0, static_cast<std::uint8_t>(k & 0xff), 2};
        points[1] = {1, static_cast<std::uint8_t>(k >> 8), 2};
        for (std::size_t i = 2; i < n; ++i)
            points[i] = {static_cast<std::uint8_t>(2 + (i + k) % 250),
                         static_cast<std::uint8_t>((i * 7) % 256), 2};
        return points;
    }

    // Plays the show for durationUs, calling during(elapsed µs) between frames.
    void play(std::int64_t durationUs, const std::function<void(std::int64_t)>& during = {}) {
        const std::int64_t start = steadyNowUs();
        for (std::int64_t now = start; now - start < durationUs; now = steadyNowUs()) {
            if (during) during(now - start);
            const std::int64_t handOver = clock_.handOverUs();
            if (now < handOver) {
                std::this_thread::sleep_for(std::chrono::microseconds(handOver - now));
                continue;
            }
            const auto points = frame(static_cast<std::uint32_t>(dues_.size()));
            clock_.beginPass();
            const std::int64_t stamp = clock_.stamp(now, ShowClock::lengthUs(points.size(), kRate));
            // A player that cannot take the frame (its converter away) is not waited for.
            const model::FramePtr shown = shared(points, stamp);
            for (auto& out : outputs_)
                if (out->player) out->player->offer(shown);
            dues_.push_back(stamp + options_.latencyUs);
            pointsHanded_ += points.size();
        }
    }

    // Ends output i's converter (the emulator goes away; its player tries to reconnect).
    void kill(std::size_t i) {
        outputs_[i]->dac.reset();
        outputs_[i]->projector.reset();
    }
    // Ends the players (before reading what the converters played to its end).
    void stopPlayers() {
        for (auto& out : outputs_) out->player.reset();
    }

    std::size_t size() const { return outputs_.size(); }
    Kind kind(std::size_t i) const { return outputs_[i]->kind; }
    EtherDreamEmulator* dac(std::size_t i) { return outputs_[i]->dac.get(); }
    IdnReceiver* projector(std::size_t i) { return outputs_[i]->projector.get(); }
    FramePlayer* player(std::size_t i) { return outputs_[i]->player.get(); }
    // When each frame was due to begin (its stamp plus the latency).
    const std::vector<std::int64_t>& dues() const { return dues_; }
    std::uint64_t pointsHanded() const { return pointsHanded_; }

    struct Start {
        std::int64_t us = -1;      // -1: the frame never began at this converter
        std::uint64_t played = 0;  // an Ether Dream's count of points played before it
    };
    // Where each frame first began at output i (by the frame's number).
    std::vector<Start> starts(std::size_t i) const {
        std::vector<Start> out(dues_.size());
        const Output& o = *outputs_[i];
        const auto take = [&out](std::uint32_t k, std::int64_t us, std::uint64_t played) {
            if (k < out.size() && out[k].us < 0) out[k] = {us, played};
        };
        if (o.dac) {
            const auto marks = o.dac->marks();
            const std::int16_t y0 = model::gridY(0);
            const auto byte = [y0](std::int16_t y) {
                return static_cast<std::uint32_t>((y0 - y) / 257);
            };
            for (std::size_t m = 0; m + 1 < marks.size(); ++m)
                if (marks[m].point.x == model::gridX(0) &&
                    marks[m + 1].point.x == model::gridX(1) &&
                    marks[m + 1].played == marks[m].played + 1)
                    take(byte(marks[m].point.y) | byte(marks[m + 1].point.y) << 8, marks[m].playUs,
                         marks[m].played - 1);
        } else if (o.projector) {
            const std::int16_t x0 = model::gridX(0), x1 = model::gridX(1), y0 = model::gridY(0);
            for (const auto& f : o.projector->frames())
                if (f.samples.size() >= 2 && f.samples[0].x == x0 && f.samples[1].x == x1)
                    take(static_cast<std::uint32_t>((y0 - f.samples[0].y) / 257) |
                             static_cast<std::uint32_t>((y0 - f.samples[1].y) / 257) << 8,
                         f.arrivalUs, 0);
        }
        return out;
    }

private:
    struct Output {
        Kind kind = Kind::EtherDream;
        std::unique_ptr<EtherDreamEmulator> dac;
        std::unique_ptr<IdnReceiver> projector;
        std::unique_ptr<FramePlayer> player;
    };
    Options options_;
    PosixNetTransport transport_;
    std::vector<std::unique_ptr<Output>> outputs_;
    ShowClock clock_;
    std::vector<std::int64_t> dues_;
    std::uint64_t pointsHanded_ = 0;
};

}  // namespace lumivex::test
