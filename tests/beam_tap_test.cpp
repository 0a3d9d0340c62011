// The beam tap: the newest complete frame of each beam for the displays, handed from the thread
// that makes the points to readers on other threads without the producer ever waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SimRig.h"
#include "app/OutputsSetup.h"
#include "output/BeamTap.h"
#include "platform/linux/PosixNetTransport.h"
#include "show/PointRecord.h"

using namespace lumivex;

namespace {

// A frame whose every point tells its number, and whose length follows from it: a reader that
// saw a frame half written (points of two frames, or one frame's length with another's points)
// finds a point or a length that does not match.
void makeFrame(TapChannel& c, std::uint64_t n) {
    const std::size_t length = 1 + n % 700;
    for (std::size_t i = 0; i < length; ++i)
        c.add({static_cast<std::int16_t>(n & 0x7FFF), static_cast<std::int16_t>(i), 1, 2, 3,
               TapPoint::kLit});
}

bool whole(const TapFrame& f) {
    if (f.points.size() != 1 + f.number % 700 || f.rate != f.number % 50000) return false;
    for (std::size_t i = 0; i < f.points.size(); ++i)
        if (f.points[i].x != static_cast<std::int16_t>(f.number & 0x7FFF) ||
            f.points[i].y != static_cast<std::int16_t>(i))
            return false;
    return true;
}

}  // namespace

TEST(BeamTap, ReadersTakeTheNewestCompleteFrame) {
    TapChannel c;
    TapFrame seen;
    EXPECT_EQ(c.newest(), 0u);
    EXPECT_FALSE(c.take(seen, 0)) << "nothing published yet";

    // A pass without points publishes nothing: the picture shown stays.
    c.publish(20000);
    EXPECT_EQ(c.newest(), 0u);

    // Three passes before the reader looks: it gets the third, whole.
    for (std::uint64_t n = 1; n <= 3; ++n) {
        makeFrame(c, n);
        c.publish(static_cast<std::uint32_t>(n % 50000));
    }
    EXPECT_EQ(c.making(), 0u) << "a new frame begins after each publish";
    ASSERT_TRUE(c.take(seen, 0));
    EXPECT_EQ(seen.number, 3u);
    EXPECT_TRUE(whole(seen));
    EXPECT_EQ(seen.range, TapFrame::kGrid);
    // Taken already: nothing newer.
    EXPECT_FALSE(c.take(seen, seen.number));
    // A second reader, who has seen nothing, still gets it.
    TapFrame other;
    ASSERT_TRUE(c.take(other, 0));
    EXPECT_EQ(other.number, 3u);

    // A frame converter's own resolution goes with the frame.
    c.add({4095, 0, 0, 0, 255, TapPoint::kLit});
    c.publish(30000, 4096);
    ASSERT_TRUE(c.take(seen, seen.number));
    EXPECT_EQ(seen.range, 4096u);
    EXPECT_EQ(seen.points.size(), 1u);

    // A discarded frame (a pass that did not end) never shows.
    makeFrame(c, 10);
    c.discard();
    c.publish(0);
    EXPECT_FALSE(c.take(seen, seen.number));

    // The growing frame of the preview: published as it stands and kept growing; published
    // empty it clears the picture.
    c.addGrid(300, -5, 9, 9, 9, 0);
    c.publishCopy();
    ASSERT_TRUE(c.take(seen, seen.number));
    ASSERT_EQ(seen.points.size(), 1u);
    EXPECT_EQ(seen.points[0].x, 255) << "clamped to the grid";
    EXPECT_EQ(seen.points[0].y, 0);
    c.addGrid(1, 2, 9, 9, 9, TapPoint::kLit);
    c.publishCopy();
    ASSERT_TRUE(c.take(seen, seen.number));
    EXPECT_EQ(seen.points.size(), 2u);
    c.discard();
    c.publishCopy();
    ASSERT_TRUE(c.take(seen, seen.number));
    EXPECT_TRUE(seen.points.empty());

    // A frame longer than the most a frame holds keeps its first points.
    for (std::size_t i = 0; i < TapChannel::kMaxPoints + 10; ++i) c.add({});
    c.publish();
    ASSERT_TRUE(c.take(seen, seen.number));
    EXPECT_EQ(seen.points.size(), TapChannel::kMaxPoints);
}

TEST(BeamTap, OutputsHaveAChannelEachInTheOrderTheyCame) {
    BeamTap tap;
    EXPECT_EQ(tap.outputCount(), 0u);
    EXPECT_EQ(tap.findOutput("left"), nullptr) << "looking makes no channel";
    EXPECT_EQ(tap.outputCount(), 0u);
    TapChannel& left = tap.output("left");
    EXPECT_EQ(tap.findOutput("left"), &left);
    TapChannel& right = tap.output("right");
    EXPECT_EQ(&tap.output("left"), &left);
    EXPECT_NE(&left, &right);
    EXPECT_NE(&left, &tap.beam());
    EXPECT_EQ(tap.outputCount(), 2u);
    const std::vector<TapChannel*> list = tap.outputs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->name(), "left");
    EXPECT_EQ(list[1]->name(), "right");

    // The tap the passes feed is the one installed, while it is.
    EXPECT_EQ(BeamTap::current(), nullptr);
    {
        BeamTap::Installed installed(tap);
        EXPECT_EQ(BeamTap::current(), &tap);
    }
    EXPECT_EQ(BeamTap::current(), nullptr);
}

TEST(BeamTap, TheProducerAllocatesNothingOnceWarm) {
    // Frames go round four buffers (the one being made and the three slots): once each has held
    // the longest frame, the frame being made always begins in a buffer with room for it.
    TapChannel c;
    TapFrame seen;
    for (int round = 0; round < 100; ++round) {
        if (round >= 8) {
            EXPECT_GE(c.makingPoints().capacity(), 500u)
                << "round " << round << " would grow its buffer";
        }
        for (int i = 0; i < 500; ++i) c.add({});
        c.publish();
        if (round % 3 == 0) c.take(seen, seen.number);
    }
}

// A producer publishing as fast as it can, readers taking frames meanwhile on their own threads
// (run under ThreadSanitizer by scripts/tsan.sh): every frame a reader takes is whole, their
// and their numbers only rise.
TEST(BeamTap, AReaderOnAnotherThreadNeverSeesATornFrame) {
    TapChannel c;
    constexpr std::uint64_t kFrames = 20000;
    std::atomic<bool> done{false};
    struct Seen {
        long frames = 0, torn = 0, backwards = 0;
    };
    const auto read = [&](Seen& s) {
        TapFrame f;
        std::uint64_t last = 0;
        while (!done.load(std::memory_order_acquire) || c.newest() > last) {
            if (!c.take(f, last)) {
                std::this_thread::yield();
                continue;
            }
            ++s.frames;
            if (!whole(f)) ++s.torn;
            if (f.number <= last) ++s.backwards;
            last = f.number;
        }
    };
    Seen a, b;
    std::thread readerA([&] { read(a); });
    std::thread readerB([&] { read(b); });
    for (std::uint64_t n = 1; n <= kFrames; ++n) {
        makeFrame(c, n);
        c.publish(static_cast<std::uint32_t>(n % 50000));
    }
    done.store(true, std::memory_order_release);
    readerA.join();
    readerB.join();
    for (const Seen* s : {&a, &b}) {
        EXPECT_GT(s->frames, 0);
        EXPECT_EQ(s->torn, 0);
        EXPECT_EQ(s->backwards, 0);
    }
    TapFrame last;
    ASSERT_TRUE(c.take(last, 0));
    EXPECT_EQ(last.number, kFrames) << "the last frame published is the one left";
}

TEST(BeamTap, EachOutputsPassReachesItsChannelWholeAtThePassEnd) {
    // The program on the simulated devices with one virtual output in a zone of its own; its
    // points go to the tap as the window takes them, and the ends of the passes publish them.
    test::SimRig rig;
    BeamTap tap;
    BeamTap::Installed installed(tap);
    PosixNetTransport transport;
    OutputsSetup outputs{*rig.app, transport, false, nullptr};
    std::vector<std::vector<NetPoint>> played;
    outputs.onVirtualFrame = [&](const std::string&, const std::vector<NetPoint>& f,
                                 std::uint32_t) { played.push_back(f); };
    outputs.onPoint = [&](const std::string& name, const NetPoint& p) {
        tap.output(name).addGrid(p.x, p.y, 0, 0, 0, isLit(p.colour) ? TapPoint::kLit : 0);
    };
    rig.loadShow({encodeRecord(2, 60, 60) + encodeRecord(4, 190, 60) + encodeRecord(8, 190, 190) +
                  encodeRecord(2, 60, 190)},
                 100, 0);
    rig.app->converters.setClock([&rig] { return rig.clock.nowMs() * 1000; });
    OutputSettings s;
    s.name = "left";
    s.device = "virtual";
    std::string why;
    ASSERT_TRUE(outputs.add(s, why)) << why;
    ZoneSettings small;
    small.sizeX = 50;
    rig.app->converters.setZone(rig.app->converters.output("left")->zoneKey(), small);
    // Taken in the middle of the show, between two points of a pass: the frame is a whole pass.
    std::vector<TapFrame> seen;
    for (int ms = 100; ms <= 400; ms += 37)
        rig.after(ms, [&] {
            TapFrame f;
            if (tap.output("left").take(f, seen.empty() ? 0 : seen.back().number))
                seen.push_back(f);
        });
    rig.startAndStopAfter(450);
    ASSERT_FALSE(played.empty());
    ASSERT_GE(seen.size(), 3u);
    const std::vector<NetPoint>& pass = played.front();
    for (const TapFrame& f : seen) {
        ASSERT_EQ(f.points.size(), pass.size()) << "frame " << f.number;
        for (std::size_t i = 0; i < pass.size(); ++i) {
            EXPECT_EQ(f.points[i].x, pass[i].x);
            EXPECT_EQ(f.points[i].y, pass[i].y);
            EXPECT_EQ(f.points[i].lit(), isLit(pass[i].colour));
        }
    }
    EXPECT_EQ(tap.outputs().size(), 1u) << "the show's beam and the preview have channels apart";
}
