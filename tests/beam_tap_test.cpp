// The beam tap: the newest complete frame of each beam for the displays, handed from the thread
// that makes the points to readers on other threads without the producer ever waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "output/BeamTap.h"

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
    TapChannel& left = tap.output("left");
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
