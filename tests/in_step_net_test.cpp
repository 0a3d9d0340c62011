// Frame converters in step: two emulated Ether Dreams and an emulated IDN projector on
// 127.0.0.1, each played by a player on its own thread and fed the same stamped frames, begin
// each frame together at its due time, although the Ether Dreams keep a quarter of a second of
// points ahead of their beams and the IDN projector none. When one of them goes away the others
// play on without a gap. (The spread in wall-clock time on a quiet machine is measured by
// bench/outputs_bench.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "net/InStepRig.h"

using namespace lumivex;
using lumivex::test::InStepRig;

namespace {

using Kind = InStepRig::Kind;

std::int64_t median(std::vector<std::int64_t> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Frames [first, last) of the outputs: how far each began from its due time and the spread
// between the outputs, frame by frame, and how many never began (a machine held up for longer
// than the converters' buffers plays the latest frame due and skips those before it).
struct Offsets {
    std::vector<std::int64_t> fromDue;  // |start - due| over outputs and frames
    std::vector<std::int64_t> spread;   // max - min start, by frame
    std::size_t starts = 0, missing = 0;
};
Offsets offsets(const InStepRig& rig, const std::vector<std::size_t>& outputs, std::size_t first,
                std::size_t last) {
    Offsets o;
    std::vector<std::vector<InStepRig::Start>> starts;
    for (std::size_t i : outputs) starts.push_back(rig.starts(i));
    for (std::size_t k = first; k < last; ++k) {
        std::int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (std::size_t j = 0; j < outputs.size(); ++j) {
            const std::int64_t us = starts[j][k].us;
            ++o.starts;
            if (us < 0) {
                ++o.missing;
                continue;
            }
            lo = std::min(lo, us);
            hi = std::max(hi, us);
            o.fromDue.push_back(std::abs(us - rig.dues()[k]));
        }
        if (lo <= hi) o.spread.push_back(hi - lo);
    }
    return o;
}

// A converter that began its frames by its queue instead of the show clock would be off by its
// buffer's depth (80 ms for the Ether Dream, a frame or none for IDN): the bound on the median
// is a tenth of the shared latency, far from that and far from what a busy machine's
// scheduling adds. Every frame begins unless the machine holds the players up: nine in ten do.
constexpr std::int64_t kBoundUs = 10000;
// Converters with a quarter of a second of points ahead of the beam (a deeper buffer than an
// Ether Dream's, so that a machine busy with other work does not let them run dry), and a
// latency above it.
InStepRig::Options deep() {
    InStepRig::Options o;
    o.latencyUs = 300000;
    o.etherDreamBufferUs = 250000;
    o.etherDreamCapacity = 8000;
    return o;
}
void expectInStep(const Offsets& o) {
    EXPECT_LE(median(o.spread), kBoundUs);
    EXPECT_LE(median(o.fromDue), kBoundUs);
    EXPECT_LE(o.missing * 10, o.starts) << o.missing << " of " << o.starts << " frame starts";
}

// The frames due by the time the players stopped (less a margin), from which no frame was
// left unbegun for want of time.
std::size_t framesDueBy(const InStepRig& rig, std::int64_t stoppedUs) {
    std::size_t n = 0;
    while (n < rig.dues().size() && rig.dues()[n] < stoppedUs - 50000) ++n;
    return n;
}

}  // namespace

TEST(InStepNetwork, TwoEtherDreamsAndAnIdnProjectorBeginEachFrameTogether) {
    InStepRig rig({Kind::EtherDream, Kind::EtherDream, Kind::Idn}, deep());
    rig.play(1500000);
    const std::size_t frames = framesDueBy(rig, test::steadyNowUs());
    rig.stopPlayers();
    ASSERT_GT(frames, 40u);
    // The first frames play at once (nothing is due before them); the last ones may not have
    // begun when the players stopped.
    const Offsets o = offsets(rig, {0, 1, 2}, 10, frames);
    std::printf(
        "frame-start spread: median %lld us, max %lld us; from the due time: median %lld "
        "us\n",
        static_cast<long long>(median(o.spread)),
        static_cast<long long>(*std::max_element(o.spread.begin(), o.spread.end())),
        static_cast<long long>(median(o.fromDue)));
    expectInStep(o);
    EXPECT_TRUE(rig.projector(2)->problems().empty());
}

TEST(InStepNetwork, WhenOneConverterGoesAwayTheOthersPlayOnWithoutAGap) {
    InStepRig rig({Kind::EtherDream, Kind::EtherDream, Kind::Idn}, deep());
    std::size_t killedAt = 0;
    rig.play(2000000, [&](std::int64_t elapsedUs) {
        if (killedAt == 0 && elapsedUs >= 700000) {
            rig.kill(1);
            killedAt = rig.dues().size();
        }
    });
    const std::size_t frames = framesDueBy(rig, test::steadyNowUs());
    const FramePlayer::State away = rig.player(1)->status().state;
    const FramePlayer::State dac = rig.player(0)->status().state;
    const FramePlayer::State projector = rig.player(2)->status().state;
    rig.stopPlayers();
    ASSERT_GT(killedAt, 10u);
    ASSERT_GT(frames, killedAt + 30);
    EXPECT_EQ(away, FramePlayer::State::Reconnecting);
    EXPECT_EQ(dac, FramePlayer::State::Playing);
    EXPECT_EQ(projector, FramePlayer::State::Playing);

    // Every frame from before the loss to the end began at both that are left, in step.
    expectInStep(offsets(rig, {0, 2}, killedAt, frames));
    // No gap at the Ether Dream: by its own playback clock each frame began where the one before
    // ended (its points at the rate), give or take the jitter of its buffer estimate.
    const auto starts = rig.starts(0);
    std::vector<std::int64_t> off;
    for (std::size_t k = killedAt - 5; k + 1 < frames; ++k) {
        if (starts[k].us < 0 || starts[k + 1].us < 0) continue;
        const std::int64_t points = static_cast<std::int64_t>(InStepRig::frame(k).size());
        off.push_back(
            std::abs(static_cast<std::int64_t>(starts[k + 1].played - starts[k].played) - points));
    }
    ASSERT_GT(off.size(), 25u);
    EXPECT_LE(median(off), 20);  // a millisecond of points
}
