// The show made on a thread of its own (a real run): the show lock between it and the window
// thread, and the whole program on the wall clock with the show's thread playing while the
// window thread is held by a box, stops, or sends a BLACKOUT from elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SimRig.h"
#include "output/VirtualConverter.h"
#include "platform/ShowLock.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixEventLoop.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace std::chrono_literals;

namespace {

// Waits (a failure bound only) until done() holds.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(ShowThread, TheLockIsRecursiveAndAWaitingThreadGetsInAtTheNextYield) {
    ShowLock lock;
    std::atomic<bool> showHolds{false}, windowRan{false}, stop{false};
    std::atomic<long> yields{0};
    std::thread show([&] {
        ShowLock::setOfThisThread(&lock);
        lock.lockForShow();
        lock.lock();  // again: recursive
        showHolds = true;
        while (!stop) {
            lock.yield();
            ++yields;
        }
        lock.unlock();
        lock.unlock();
        ShowLock::setOfThisThread(nullptr);
    });
    ASSERT_TRUE(waitFor([&] { return showHolds.load(); }));
    {
        const ShowLockScope held(&lock);
        EXPECT_TRUE(lock.heldByMe());
        const long before = yields.load();
        std::this_thread::sleep_for(5ms);
        // The show's thread waits while the window holds the lock.
        EXPECT_EQ(yields.load(), before);
        windowRan = true;
    }
    EXPECT_FALSE(lock.heldByMe());
    ASSERT_TRUE(waitFor([&] { return yields.load() > 10; }));
    stop = true;
    show.join();
    EXPECT_TRUE(windowRan.load());
}

TEST(ShowThread, ABoxLetsTheShowGoOnAndASuspendedShowStaysSuspended) {
    ShowLock lock;
    std::atomic<long> yields{0};
    std::atomic<bool> stop{false};
    std::thread show([&] {
        lock.lockForShow();
        while (!stop) {
            lock.yield();
            ++yields;
        }
        lock.unlock();
    });
    ASSERT_TRUE(waitFor([&] { return yields.load() > 0; }));
    lock.lock();
    lock.lock();
    // A box opens two levels deep: the show runs while it is open.
    const int levels = lock.releaseAll();
    EXPECT_EQ(levels, 2);
    const long atOpen = yields.load();
    ASSERT_TRUE(waitFor([&] { return yields.load() > atOpen + 100; }));
    lock.restore(levels);
    EXPECT_TRUE(lock.heldByMe());
    // A loop of the window's own suspends the show: a box inside it does not wake the show.
    lock.suspendShow(true);
    const int inner = lock.releaseAll();
    // The show's thread was waiting in its yield since the window took the lock back.
    const long suspended = yields.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_LE(yields.load(), suspended + 1);
    lock.restore(inner);
    lock.suspendShow(false);
    lock.unlock();
    lock.unlock();
    ASSERT_TRUE(waitFor([&] { return yields.load() > suspended + 100; }));
    stop = true;
    show.join();
}

namespace {

// A box that stays open until the test closes it.
class HeldDialogs : public Dialogs {
public:
    explicit HeldDialogs(Dialogs& inner) : inner_(inner) {}
    Answer messageBox(const std::string& text, MessageKind kind, Buttons buttons) override {
        if (!holdUntil) return inner_.messageBox(text, kind, buttons);
        open = true;
        waitFor(holdUntil);
        open = false;
        return Answer::Ok;
    }
    std::optional<std::string> openFile(const std::string& f, int i) override {
        return inner_.openFile(f, i);
    }
    std::optional<std::string> saveFile(const std::string& f, int i, const std::string& p,
                                        const std::string& e) override {
        return inner_.saveFile(f, i, p, e);
    }
    bool progress(const std::string& t, long d, long n) override {
        return inner_.progress(t, d, n);
    }
    void endProgress() override { inner_.endProgress(); }
    std::optional<std::string> chooseText(const std::string& t, const std::string& p,
                                          const std::vector<std::string>& c,
                                          const std::string& cur) override {
        return inner_.chooseText(t, p, c, cur);
    }
    std::function<bool()> holdUntil;
    std::atomic<bool> open{false};

private:
    Dialogs& inner_;
};

// The parallel port recorded; a write from another thread (the emergency park) reaches only
// the device, as on a real port, and is counted.
class ThreadPort : public RecordingPort {
public:
    void emergencyOut(uint16_t, uint8_t) override { ++emergencyWrites; }
    std::atomic<int> emergencyWrites{0};
};

// The program on the wall clock: a real event loop and clock, the parallel port recorded; the
// test's thread is the window thread.
struct RealRig : SimDevices {
    ThreadPort threadPort;
    MonotonicClock realClock;
    PosixEventLoop realEvents{realClock};
    HeldDialogs held{dialogs};
    std::unique_ptr<Application> app;

    RealRig() {
        app = std::make_unique<Application>(PlatformServices{realEvents, realClock, threadPort,
                                                             easylase, serial, midi, player, canvas,
                                                             held, files, desktop});
        app->startUp();
        app->tick.setExact(true);
        app->form.sb16.setPosition(100);
        // Picture 1 at x 10, picture 2 at x 200, changing every 100 ms, at 1,500 points/s.
        files.files["/shows/test.mot"] =
            joinLines(test::SimRig::showLines({encodeRecord(2, 10, 10) + encodeRecord(2, 10, 20),
                                               encodeRecord(2, 200, 10) + encodeRecord(2, 200, 20)},
                                              150, 7, 1));
        app->guarded([&] { app->shows.LoadShowFile("/shows/test.mot"); });
        threadPort.writes.clear();
        app->runShowOnThread();
    }
    ~RealRig() { app->endShowThread(); }
    TForm1& form() { return app->form; }
    // The beam so far, decoded as the converter latches it (read under the lock).
    std::vector<BeamPoint> beam() {
        const ShowLockScope held(&app->showLock);
        VirtualConverter vc;
        vc.setBase(956);
        std::vector<BeamPoint> out;
        vc.onPoint = [&](const BeamPoint& p) { out.push_back(p); };
        for (auto w : threadPort.writes) vc.PortOut(w.port, w.value);
        return out;
    }
    std::size_t writes() {
        const ShowLockScope held(&app->showLock);
        return threadPort.writes.size();
    }
    bool loopActive() {
        const ShowLockScope held(&app->showLock);
        return app->engine.loopActive();
    }
};

// How often the beam moved between the two pictures.
int pictureChanges(const std::vector<BeamPoint>& beam, std::size_t from) {
    int changes = 0;
    for (std::size_t i = from + 1; i < beam.size(); ++i)
        if ((beam[i].x == 10) != (beam[i - 1].x == 10)) ++changes;
    return changes;
}

}  // namespace

TEST(ShowThread, StartReturnsAtOnceAndTheShowPlaysOnWhileABoxIsOpen) {
    RealRig rig;
    rig.app->guarded([&] { rig.form().Button1.click(); });
    // Start's handler came back: the window thread runs no loop, the show's thread does.
    ASSERT_TRUE(waitFor([&] { return rig.loopActive(); }));
    ASSERT_TRUE(waitFor([&] { return rig.beam().size() > 50; }));

    // A box held open by the window thread (from a handler, as every box is).
    const std::size_t atOpen = rig.beam().size();
    rig.held.holdUntil = [&] {
        const auto b = rig.beam();
        return b.size() > atOpen + 600 && pictureChanges(b, atOpen) >= 3;
    };
    rig.app->guarded(
        [&] { rig.app->dialogs.messageBox("Monitor OFF", MessageKind::Information, Buttons::Ok); });
    const auto during = rig.beam();
    EXPECT_GT(during.size(), atOpen + 600) << "points stood still beneath the box";
    // Pictures changed on the frame delay beneath the box: the frame delay's timer fired in
    // the box's own loop (a test without a toolkit: the window thread's rounds of events).
    EXPECT_GE(pictureChanges(during, atOpen), 3);

    // Stop: the loop on the show's thread ends, and nothing is written after the park.
    rig.app->guarded([&] { rig.form().Button2.click(); });
    ASSERT_TRUE(waitFor([&] { return !rig.loopActive(); }));
    const std::size_t afterStop = rig.writes();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rig.writes(), afterStop);
    EXPECT_EQ(rig.app->state.running, 0);
}

TEST(ShowThread, ABlackoutFromAnotherThreadEndsTheShowWithoutTheWindowThread) {
    RealRig rig;
    rig.app->guarded([&] { rig.form().Button1.click(); });
    ASSERT_TRUE(waitFor([&] { return rig.beam().size() > 50; }));
    // The window thread is held in a box; a remote listener's thread sends BLACKOUT.
    rig.held.holdUntil = [&] { return !rig.loopActive(); };
    std::thread remote([&] {
        waitFor([&] { return rig.held.open.load(); });
        rig.app->converters.emergencyBlackout();
    });
    rig.app->guarded(
        [&] { rig.app->dialogs.messageBox("Monitor OFF", MessageKind::Information, Buttons::Ok); });
    remote.join();
    EXPECT_FALSE(rig.loopActive());
    EXPECT_GT(rig.threadPort.emergencyWrites.load(), 0);
    // The show's thread parked the beam as its loop ended, and writes nothing more.
    const ShowLockScope held(&rig.app->showLock);
    EXPECT_FALSE(rig.app->converters.current().mayBeLit());
    EXPECT_EQ(rig.app->state.running, 0);
}

namespace {
// A point of the show (its two pictures stand at x 10 and x 200) rather than of the figure.
bool showPoint(const BeamPoint& p) { return p.x == 10 || p.x == 200; }
std::size_t figurePoints(const std::vector<BeamPoint>& beam, std::size_t from) {
    std::size_t n = 0;
    for (std::size_t i = from; i < beam.size(); ++i)
        if (!showPoint(beam[i]) && beam[i].blankLine == 0) ++n;
    return n;
}
}  // namespace

TEST(ShowThread, TheFigurePlaysOnTheShowsThreadBeneathABoxAndAStartThereNestsTheShow) {
    RealRig rig;
    rig.app->guarded([&] {
        rig.form().sb2.setPosition(150);  // 1,500 points/s
        // The figure within 75..175 on both axes: never where the show's points stand.
        rig.form().sb12.setPosition(50);
        rig.form().sb13.setPosition(50);
        rig.form().cb12.click();  // "Enable ": the figure's handler returns at once
    });
    ASSERT_TRUE(waitFor([&] { return figurePoints(rig.beam(), 0) > 50; }))
        << "the figure did not play on the show's thread";

    // Beneath a box held open by the window thread, the figure goes on.
    const std::size_t atOpen = rig.beam().size();
    rig.held.holdUntil = [&] { return figurePoints(rig.beam(), atOpen) > 300; };
    rig.app->guarded(
        [&] { rig.app->dialogs.messageBox("Monitor OFF", MessageKind::Information, Buttons::Ok); });
    EXPECT_GT(figurePoints(rig.beam(), atOpen), 300u) << "the figure stood still beneath the box";

    // Start while the figure runs plays the show in a loop nested in the figure's; Stop ends
    // that loop and the figure goes on.
    const std::size_t atStart = rig.beam().size();
    rig.app->guarded([&] { rig.form().Button1.click(); });
    ASSERT_TRUE(waitFor([&] {
        const auto b = rig.beam();
        return std::count_if(b.begin() + static_cast<std::ptrdiff_t>(atStart), b.end(), showPoint) >
               50;
    })) << "Start inside the figure did not play the show";
    rig.app->guarded([&] { rig.form().Button2.click(); });
    const std::size_t atStop = rig.beam().size();
    ASSERT_TRUE(waitFor([&] { return figurePoints(rig.beam(), atStop) > 50; }))
        << "the figure did not go on after the show nested in it stopped";

    // Unchecking "Enable " ends the figure's loop: the beam is parked, nothing more is written.
    rig.app->guarded([&] { rig.form().cb12.click(); });
    ASSERT_TRUE(waitFor([&] {
        const ShowLockScope held(&rig.app->showLock);
        return !rig.app->lissajous.running();
    }));
    const std::size_t afterEnd = rig.writes();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rig.writes(), afterEnd);
    const ShowLockScope held(&rig.app->showLock);
    EXPECT_FALSE(rig.app->converters.current().mayBeLit());
}

// What is handed to the show's thread is carried out where its handler would have run: a figure
// enabled while the show plays a picture without points starts there, and a Start pressed right
// after "Enable " (before the show's thread came to either) plays the show nested in the figure.
TEST(ShowThread, HandedOverRequestsRunInTheirOrderAndInAPassWithoutPoints) {
    {
        SCOPED_TRACE("a picture without points");
        RealRig rig;
        rig.files.files["/shows/short.mot"] = joinLines(test::SimRig::showLines({"0"}, 150, 7, 1));
        rig.app->guarded([&] { rig.app->shows.LoadShowFile("/shows/short.mot"); });
        rig.app->guarded([&] { rig.form().Button1.click(); });
        ASSERT_TRUE(waitFor([&] { return rig.loopActive(); }));
        rig.app->guarded([&] {
            rig.form().sb12.setPosition(50);
            rig.form().sb13.setPosition(50);
            rig.form().cb12.click();
        });
        EXPECT_TRUE(waitFor([&] { return figurePoints(rig.beam(), 0) > 50; }))
            << "the figure did not start while the show played an empty picture";
        rig.app->guarded([&] { rig.form().cb12.click(); });
        ASSERT_TRUE(waitFor([&] {
            const ShowLockScope held(&rig.app->showLock);
            return !rig.app->lissajous.running();
        }));
    }
    {
        SCOPED_TRACE("Start right after Enable");
        RealRig rig;
        rig.app->guarded([&] {
            rig.form().sb2.setPosition(150);
            rig.form().sb12.setPosition(50);
            rig.form().sb13.setPosition(50);
            rig.form().cb12.click();
        });
        rig.app->guarded([&] { rig.form().Button1.click(); });  // the next event
        EXPECT_TRUE(waitFor([&] {
            const auto b = rig.beam();
            return std::count_if(b.begin(), b.end(), showPoint) > 50;
        })) << "the show did not play nested in the figure";
        rig.app->guarded([&] { rig.form().Button2.click(); });
        rig.app->guarded([&] { rig.form().cb12.click(); });
        ASSERT_TRUE(waitFor([&] {
            const ShowLockScope held(&rig.app->showLock);
            return !rig.app->lissajous.running();
        }));
    }
}
