// Link: where the BPM show changes fall on a session's beat (pure, and the whole program on the
// virtual clock with a session that follows that clock), and two real Link peers inside a
// private network namespace (tests/link/link_peers.sh runs that test there).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "SimRig.h"
#include "music/LinkBeat.h"
#include "music/SyncSources.h"
#include "platform/linux/AbletonLinkSession.h"
#include "show/PointRecord.h"

extern char** environ;

using namespace lumivex;
using namespace lumivex::test;

TEST(LinkBeat, TheNextChangeFallsOnTheSessionsNextBeatOrBar) {
    struct Case {
        const char* what;
        double beat, bpm;
        bool toBar;
        std::optional<int> ms;
    } cases[] = {
        {"half a beat before the next at 120 BPM", 2.5, 120, false, 250},
        {"just past a beat: the next whole one", 3.01, 120, false, 495},
        {"a beat under a quarter away is skipped", 3.9, 120, false, 550},
        {"a tick a hair early does not take its beat twice", 4.998, 120, false, 501},
        {"exactly on a beat: the next one", 5.0, 120, false, 500},
        {"the bar: phase 1 of 4 waits three beats", 5.0, 120, true, 1500},
        {"the bar from phase 3.9 skips to the following bar", 7.9, 120, true, 2050},
        {"negative beats (before the session's origin)", -1.5, 60, true, 1500},
        {"negative beats to the next beat", -0.5, 60, false, 500},
        {"rounded half to even: 0.5 ms down", 0.999, 120, true, 1500},
        {"rounded half to even at 125 BPM", 0.0, 125, false, 480},
        {"a tempo of 0 gives no grid", 1.0, 0, false, std::nullopt},
        {"a negative tempo gives no grid", 1.0, -120, false, std::nullopt},
        {"no number gives no grid", std::nan(""), 120, false, std::nullopt},
        {"an endless tempo gives no grid", 1.0, INFINITY, false, std::nullopt},
        {"a tempo far too slow gives no interval", 0.5, 1e-6, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(msToNextBeat(c.beat, c.bpm, c.toBar), c.ms);
    }
}

namespace {
// A session on the rig's virtual clock: its beat runs at its tempo from its origin.
struct VirtualSession : LinkSession {
    explicit VirtualSession(VirtualClock& c) : clock(c) {}
    void join(double bpm) override {
        joined = true;
        if (!peers) retempo(bpm);
    }
    void leave() override { joined = false; }
    State capture(double) override { return {bpm, beatNow(), joined ? peers : 0}; }
    double beatNow() const { return beat0 + (clock.ns() - since) / 60e9 * bpm; }
    void retempo(double b) {
        beat0 = beatNow();
        since = clock.ns();
        bpm = b;
    }
    VirtualClock& clock;
    bool joined = false;
    int peers = 0;
    double bpm = 120, beat0 = 0.37;  // the origin lies off the program's clock
    int64_t since = 0;
};

struct LinkRig : SimRig {
    VirtualSession session{vclock};
    LinkRig() {
        for (auto [name, x] : {std::pair<const char*, int>{"a", 10}, {"b", 20}, {"c", 30}})
            files.files[std::string("/shows/") + name + ".mot"] =
                joinLines(showLines({encodeRecord(2, x, x)}, 150, 0, 10));
        form().FileListBox1.setFolder("/shows");
        app->sync.setLinkSession(&session);
    }
    SyncSources& sync() { return app->sync; }
};
}  // namespace

// Chosen, Link sets the BPM from the session's tempo once another program is in it, the BPM
// show changes move onto the session's bar and then fall on each of its beats, and a session
// whose peers are gone keeps the last BPM and says so; not chosen, the program stays out.
TEST(SyncSources, LinkGivesTheBpmAndTheBeatOfTheShowChanges) {
    LinkRig rig;
    TForm1& f = rig.form();
    const int typed = f.UpDown2.position();
    f.cb31.setChecked(true);
    f.cb13.click();
    ASSERT_TRUE(f.Timer1.active());
    // The session's beat at each show change.
    std::vector<double> changes;
    auto change = f.Timer1.onTimer;
    f.Timer1.onTimer = [&] {
        changes.push_back(rig.session.beatNow());
        change();
    };
    struct Look {
        std::string panel, status;
        int bpm;
    };
    std::vector<Look> looks;
    auto look = [&] {
        looks.push_back(
            {rig.sync().PanelTempo.caption(), rig.sync().tempoStatus(), f.UpDown2.position()});
    };
    rig.session.peers = 1;
    rig.session.retempo(97.6);
    rig.after(1000, look);  // not chosen: nothing from the session
    rig.after(1100, [&] {
        EXPECT_FALSE(rig.session.joined);
        changes.clear();
        rig.sync().ComboTempo.setItemIndex(SyncSources::kLink);
    });
    rig.after(4000, look);
    rig.after(4001, [&] { rig.session.retempo(128.4); });
    rig.after(4002 + 4 * 60000 / 128, look);  // four beats on
    rig.after(8000, [&] { rig.session.peers = 0; });
    rig.after(8500, look);
    rig.after(9000, [&] { rig.events.quit(); });
    rig.events.run();

    ASSERT_EQ(looks.size(), 4u);
    EXPECT_EQ(looks[0].panel, "Typed");
    EXPECT_EQ(looks[0].bpm, typed);
    EXPECT_EQ(looks[1].panel, "Link 97.6");
    EXPECT_EQ(looks[1].bpm, 98);
    EXPECT_EQ(looks[1].status, "");
    EXPECT_EQ(looks[2].panel, "Link 128.4");
    EXPECT_EQ(looks[2].bpm, 128);
    EXPECT_EQ(looks[3].panel, "Link lost: 128");
    EXPECT_EQ(looks[3].status, "Link session lost: the BPM stays 128");
    EXPECT_EQ(f.UpDown2.position(), 128);
    EXPECT_TRUE(rig.session.joined);

    // The first change after choosing Link falls on a bar (quantum 4), then one on each beat;
    // a timer of whole milliseconds is within a millisecond of the beat.
    ASSERT_GE(changes.size(), 8u);
    const double tolerance = 1.0 / 60000.0 * 128.4;  // 1 ms in beats, at the faster tempo
    const double bar = changes[0] / 4.0;
    EXPECT_NEAR(bar, std::round(bar), tolerance / 4.0) << changes[0];
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(changes[i], std::round(changes[i]), tolerance);
        if (i > 0) {
            EXPECT_NEAR(changes[i] - changes[i - 1], 1.0, 2 * tolerance);
        }
    }

    rig.sync().ComboTempo.setItemIndex(SyncSources::kTyped);
    EXPECT_FALSE(rig.session.joined) << "the program left the session";
    EXPECT_EQ(rig.sync().PanelTempo.caption(), "Typed");
}

// Waiting for peers and a program without a Link session say what they are.
TEST(SyncSources, LinkWaitsForPeersAndIsOffWithoutASession) {
    LinkRig rig;
    rig.sync().ComboTempo.setItemIndex(SyncSources::kLink);
    rig.after(200, [&] { rig.events.quit(); });
    rig.events.run();
    EXPECT_EQ(rig.sync().PanelTempo.caption(), "Link: waiting");
    EXPECT_EQ(rig.sync().tempoStatus(), "Link: waiting for other programs in the session");
    EXPECT_EQ(rig.sync().nextBeatMs().has_value(), true);

    SimRig bare;
    bare.app->sync.ComboTempo.setItemIndex(SyncSources::kLink);
    EXPECT_EQ(bare.app->sync.PanelTempo.caption(), "Link off");
    EXPECT_EQ(bare.app->sync.tempoStatus(), "Link is off: no network session here");
    EXPECT_EQ(bare.app->sync.nextBeatMs(), std::nullopt);
}

// The program's Link back end and a second program in the same session, inside the private
// network namespace that tests/link/link_peers.sh makes (never on the machine's network): the
// program's tempo follows the other peer's within half a BPM after four beats, and the peer's
// leaving empties the session.
TEST(AbletonLinkPeers, TheTempoFollowsTheOtherPeer) {
    const char* peerProgram = std::getenv("LUMIVEX_LINK_PEER");
    if (!std::getenv("LUMIVEX_LINK_NETNS") || !peerProgram)
        GTEST_SKIP() << "SKIPPED: runs only inside the private network namespace of "
                        "tests/link/link_peers.sh";
    AbletonLinkSession ours;
    ours.join(100);
    std::string tempo = "133.3";
    char* argv[] = {const_cast<char*>(peerProgram), tempo.data(), nullptr};
    pid_t peer = 0;
    ASSERT_EQ(posix_spawn(&peer, peerProgram, nullptr, nullptr, argv, environ), 0);
    using Clock = std::chrono::steady_clock;
    // A generous bound only against a hang; the checks are on the decoded values.
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    auto waitFor = [&](auto done) {
        while (!done() && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return ours.capture(4).peers > 0; })) << "the peer was not found";
    const double from = ours.capture(4).beat;
    EXPECT_TRUE(waitFor([&] { return ours.capture(4).beat >= from + 4; }));
    const LinkSession::State st = ours.capture(4);
    EXPECT_NEAR(st.bpm, 133.3, 0.5);
    kill(peer, SIGTERM);
    int status = 0;
    waitpid(peer, &status, 0);
    EXPECT_TRUE(waitFor([&] { return ours.capture(4).peers == 0; })) << "the peer stays";
    ours.leave();
}
