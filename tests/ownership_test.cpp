// A network converter or an output put aside is freed when its last user lets it go: at once when
// nobody holds it, after a caller that keeps it lets go, after another thread's emergency park or
// last word has left it, after the end of a pass that waits for room with events running has
// returned; never while one of them still holds it, and never later.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "SimRig.h"
#include "output/Converters.h"
#include "output/NetworkConverter.h"
#include "output/Output.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

// A stream that counts its own end, and can hold a last word (a signal handler's) inside itself
// until told to go on.
struct Counted {
    std::atomic<int> freed{0};
    std::atomic<bool> holdLastWord{false};
    std::atomic<bool> inLastWord{false};
    std::atomic<bool> release{false};
    std::atomic<int> freedWhileInside{-1};
    bool takesFrames = true;
};

class CountingStream final : public NetStream {
public:
    explicit CountingStream(Counted& c) : c_(c) {}
    ~CountingStream() override { c_.freed.fetch_add(1); }
    bool open(const std::string&, std::uint16_t) override { return true; }
    void setPointRate(std::uint32_t) override {}
    bool submit(const model::Frame&) override { return true; }
    bool needsMore() const override { return c_.takesFrames; }
    bool poll(std::int64_t) override { return true; }
    void stop() override {}
    void close() override {}
    const std::string& error() const override { return error_; }
    void setOnError(std::function<void(const std::string&)>) override {}
    bool sayLastWord() override {
        if (c_.holdLastWord.load()) {
            c_.inLastWord.store(true);
            // Inside, a while: whoever would free the stream now has every chance to.
            for (int ms = 0; ms < 300 && c_.freed.load() == 0; ++ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            c_.freedWhileInside.store(c_.freed.load());
            while (!c_.release.load()) std::this_thread::yield();
        }
        return true;
    }

private:
    Counted& c_;
    std::string error_;
};

std::unique_ptr<NetworkConverter> converter(SimRig& rig, Counted& c, const std::string& name) {
    auto n = std::make_unique<NetworkConverter>(std::make_unique<CountingStream>(c), name,
                                                rig.clock, rig.events, false);
    EXPECT_TRUE(n->open("counted", 0));
    return n;
}

Output* addOutput(SimRig& rig, Counted& c, const std::string& name) {
    OutputSettings s;
    s.name = name;
    s.device = "virtual:" + name;
    std::string why;
    Output* o = rig.app->converters.addOutput(
        std::make_shared<Output>(s, "virtual:" + name, converter(rig, c, name)), why);
    EXPECT_NE(o, nullptr) << why;
    return o;
}

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

}  // namespace

TEST(Ownership, AnOutputPutAsideIsFreedWhenItsLastUserLetsGo) {
    SimRig rig;
    Converters& converters = rig.app->converters;

    // Nobody else holds it: freed as it is removed.
    Counted alone;
    addOutput(rig, alone, "alone");
    converters.removeOutput("alone");
    EXPECT_EQ(alone.freed, 1);

    // A caller keeps it: freed when the caller lets go.
    Counted kept;
    addOutput(rig, kept, "kept");
    std::shared_ptr<Output> keeper = converters.outputs().back();
    converters.removeOutput("kept");
    EXPECT_EQ(converters.output("kept"), nullptr);
    EXPECT_EQ(kept.freed, 0);
    keeper.reset();
    EXPECT_EQ(kept.freed, 1);

    // A last word (a signal handler's) is inside the output's converter on another thread while
    // the window thread removes it: the removal waits for it to leave, then frees the output.
    Counted inside;
    inside.holdLastWord = true;
    addOutput(rig, inside, "inside");
    std::thread handler([&] { converters.crashPark(); });
    ASSERT_TRUE(eventually([&] { return inside.inLastWord.load(); }));
    std::atomic<bool> removed{false};
    std::thread window([&] {
        converters.removeOutput("inside");
        removed = true;
    });
    ASSERT_TRUE(eventually([&] { return inside.freedWhileInside.load() >= 0; }));
    EXPECT_EQ(inside.freedWhileInside, 0);
    EXPECT_FALSE(removed);
    inside.release = true;
    handler.join();
    window.join();
    EXPECT_EQ(inside.freed, 1);
}

TEST(Ownership, ANetworkConverterPutAsideIsFreedWhenItsLastUserLetsGo) {
    SimRig rig;
    Converters& converters = rig.app->converters;

    // Not playing: freed as it is put aside.
    Counted idle;
    converters.useNetwork(converter(rig, idle, "idle"));
    converters.dropNetwork();
    EXPECT_EQ(idle.freed, 1);

    // Put aside while the end of its pass waits for room with events running (it takes no
    // frame): that call keeps it, and it is freed as the call returns, before the next point.
    rig.loadShow({encodeRecord(2, 60, 60) + encodeRecord(4, 190, 60) + encodeRecord(8, 190, 190)},
                 2000, 2);
    Counted waiting;
    waiting.takesFrames = false;
    converters.useNetwork(converter(rig, waiting, "waiting"));
    int freedInEvent = -1;
    bool dropped = false;
    rig.after(50, [&] {
        converters.dropNetwork();
        freedInEvent = waiting.freed;
        dropped = true;
    });
    // The next event comes after that call has returned (the show plays on the port meanwhile).
    int freedAtNextEvent = -1;
    rig.after(51, [&] { freedAtNextEvent = waiting.freed; });
    rig.startAndStopAfter(100);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(freedInEvent, 0);
    EXPECT_EQ(freedAtNextEvent, 1);
    EXPECT_EQ(waiting.freed, 1);
}

TEST(Ownership, OutputsParkedFromAnotherThreadWhileTheWindowThreadRemovesThem) {
    // Run under ThreadSanitizer (scripts/tsan.sh): the checker's thread parks, checks and says
    // the last word to every output while the window thread adds and removes them; no output may
    // be freed while that thread is inside it.
    SimRig rig;
    Converters& converters = rig.app->converters;
    std::atomic<bool> done{false};
    std::thread checker([&] {
        for (std::int64_t ms = 0; !done.load(); ++ms) {
            converters.emergencyPark();
            converters.checkOutputs(ms);
            converters.crashPark();
        }
    });
    std::vector<std::unique_ptr<Counted>> counts;
    for (int round = 0; round < 200; ++round) {
        for (int k = 0; k < 4; ++k) {
            counts.push_back(std::make_unique<Counted>());
            addOutput(rig, *counts.back(), "o" + std::to_string(k));
        }
        for (int k = 0; k < 4; ++k) converters.removeOutput("o" + std::to_string(k));
    }
    done = true;
    checker.join();
    for (const auto& c : counts) EXPECT_EQ(c->freed, 1);
}
