// Random show changes, the MP3 player with its cue point, and the Motlist, on the virtual clock.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "music/ShowSwitching.h"
#include "platform/Mp3Length.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// A rig with a song of the given length and shows a.mot, b.mot, c.mot in /shows.
struct MusicRig : SimRig {
    // Paths of more than four characters that end in .mp3 get songMs as their length, while others
    // get no length, which is how a test provokes an unreadable song. The player takes its time
    // from the virtual clock, so a 60000 ms song costs no real waiting.
    explicit MusicRig(int64_t songMs = 60000) {
        player = SimMediaPlayer{[this] { return clock.nowMs(); },
                                [songMs](const std::string& p) {
                                    return p.size() > 4 && p.substr(p.size() - 4) == ".mp3"
                                               ? std::optional<int64_t>(songMs)
                                               : std::nullopt;
                                }};
        // Each show holds one record whose x is 10, 20 or 30, so a test can tell from state().x
        // which of them is playing.
        for (auto [name, x] : {std::pair<const char*, int>{"a", 10}, {"b", 20}, {"c", 30}})
            files.files[std::string("/shows/") + name + ".mot"] =
                joinLines(showLines({encodeRecord(2, x, x)}, 150, 0, 10));
        form().FileListBox1.setFolder("/shows");
    }
    // The dialog's answer is queued before the click that asks for it.
    void loadSong() {
        dialogs.queueOpen("/music/song.mp3");
        form().Button9.click();
        form().FileListBox1.setFolder("/shows");  // Load pointed the file list at the song's folder
    }
    // The entry is selected first because the click acts on the selected entry.
    void pickFromList(int i) {
        form().FileListBox1.setItemIndex(i);
        form().FileListBox1.click();
    }
};
}  // namespace

// With 0, 1 and 2 drawn equally often, folding 0 onto 1 gives entry 1 about 20000 of the 30000
// draws and entry 2 about 10000, hence the ratio of 2 with a tolerance of 0.1.
TEST(RandomPicks, NeverEntryZeroAndEntryOneTwiceAsOften) {
    RandomPicks r;
    int counts[3] = {};
    for (int i = 0; i < 30000; ++i) {
        int pick = r.draw(3);
        if (pick == 0) pick = 1;
        ++counts[pick];
    }
    EXPECT_EQ(counts[0], 0);
    EXPECT_NEAR(static_cast<double>(counts[1]) / counts[2], 2.0, 0.1);
    RandomPicks two;
    // The argument is an exclusive upper bound: of two entries only 0 or 1 may come.
    for (int i = 0; i < 100; ++i) EXPECT_LE(two.draw(2), 1);
    RandomPicks again;
    EXPECT_EQ(again.draw(1000), RandomPicks{}.draw(1000));  // the same after every start
    EXPECT_EQ(RandomPicks{}.draw(0), 0);
}

// 60000 / 64 is 937.5, which goes to the even 938; 60000 / 136 is 441.18 and gives 441. A BPM of 0
// has no interval, so the result is empty rather than a division by zero.
TEST(ShowSwitching, BpmIntervalsRoundHalfToEven) {
    const std::pair<int, int> cases[] = {{136, 441}, {64, 938}, {155, 387}, {1, 60000}};
    for (auto [bpm, ms] : cases) EXPECT_EQ(bpmInterval(bpm), ms) << bpm;
    EXPECT_EQ(bpmInterval(0), std::nullopt);
}

TEST(ShowSwitching, RandomModePicksOnItsTimerAndStopEndsIt) {
    MusicRig rig;
    rig.form().cb31.setChecked(true);  // 136 BPM: 441 ms
    EXPECT_EQ(rig.form().Timer1.interval(), 441);
    rig.form().UpDown2.setPosition(0);  // a BPM of 0 keeps the interval
    rig.form().cb31.setChecked(false);
    rig.form().cb31.setChecked(true);
    // A BPM of 0 sets nothing, so the 1000 ms seen here was in place before the box was checked
    // again.
    EXPECT_EQ(rig.form().Timer1.interval(), 1000);
    rig.form().UpDown2.setPosition(64);
    EXPECT_EQ(rig.form().Panel28.caption(), "64");
    rig.form().cb13.click();
    EXPECT_TRUE(rig.form().Timer1.active());
    std::vector<int> picks;
    // The five samples fall at 1500 to 5500 ms, ahead of the Stop at 6000 ms, so random mode is
    // still on for all of them. They are scheduled before the show starts because the start click
    // below does not return until Stop.
    for (int t = 1; t <= 5; ++t)
        rig.after(t * 1000 + 500, [&] { picks.push_back(rig.form().FileListBox1.itemIndex()); });
    rig.after(6000, [&] { rig.form().Button2.click(); });  // Stop clears "Random "
    rig.loadShow({encodeRecord(2, 1, 1)});
    // The folder is listed again so that test.mot, which loadShow added, counts as a fourth entry.
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().cb13.setChecked(true);
    rig.form().Button1.click();
    EXPECT_FALSE(rig.form().cb13.checked());
    EXPECT_FALSE(rig.form().Timer1.active());
    // a, b, c and test.mot: every entry but the first comes up.
    ASSERT_EQ(picks.size(), 5u);
    // Four entries give draws of 0 to 3, and 0 is folded onto 1, so index 0 must not appear.
    for (int p : picks) EXPECT_TRUE(p >= 1 && p <= 3) << p;
    // Stop ends the timer but leaves its interval at the value for 64 BPM.
    EXPECT_EQ(rig.form().Timer1.interval(), 938);
}

// With too few entries the box stays checked while the timer does not start. Two clicks on the
// filled folder then take the box off and on again, so that random mode is entered with three
// entries.
TEST(ShowSwitching, RandomModeNeedsTwoEntriesAndAShrunkListPicksNothing) {
    MusicRig rig;
    rig.form().FileListBox1.setFolder("/empty");
    rig.form().cb13.click();
    EXPECT_TRUE(rig.form().cb13.checked());
    EXPECT_FALSE(rig.form().Timer1.active());
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().cb13.click();
    rig.form().cb13.click();
    // Only a.mot is left after the update. The timer's handler is called directly, as no virtual
    // time passes here, and it must neither select an entry nor raise a message.
    rig.files.files.erase("/shows/b.mot");
    rig.files.files.erase("/shows/c.mot");
    rig.form().FileListBox1.update();
    rig.app->switching.Timer1Timer();
    EXPECT_EQ(rig.form().FileListBox1.itemIndex(), -1);
    EXPECT_TRUE(rig.dialogs.messages.empty());
}

TEST(Mp3Player, CueStepsJumpsAndStop) {
    MusicRig rig;
    rig.dialogs.queueOpen("/music/song.mp3");
    rig.form().Button9.click();
    EXPECT_EQ(rig.form().FileListBox1.folder(), "/music");
    EXPECT_EQ(rig.form().Panel31.caption(), "song.mp3");
    EXPECT_EQ(rig.form().tb1.max(), 60000);
    // The ticks stand a tenth of the song apart: 60000 / 10.
    EXPECT_EQ(rig.app->mp3.tickSpacing, 6000);
    rig.form().Button10.click();
    rig.clock.sleepMs(20);
    rig.form().Button15.click();  // cue 0 - 50: the seek fails, the position stays
    EXPECT_EQ(rig.app->mp3.cuePoint, -50);
    // The step of 50 forward undoes the one back: -50 + 50 is 0, a position the player accepts
    // again.
    rig.form().Button14.click();
    EXPECT_EQ(rig.app->mp3.cuePoint, 0);
    EXPECT_EQ(rig.player.position(), 0);
    // The jump back is 10000 ms: 25000 becomes 15000, while 5000 would become -5000 and is held at
    // 0.
    rig.player.seek(25000);
    rig.form().Button28.click();
    EXPECT_EQ(rig.player.position(), 15000);
    rig.player.seek(5000);
    rig.form().Button28.click();
    EXPECT_EQ(rig.player.position(), 0);
    // With cb32 off, the jump ahead from 0 to 10000 must leave the player not playing.
    rig.form().cb32.setChecked(false);
    rig.form().Button25.click();
    EXPECT_EQ(rig.player.position(), 10000);
    EXPECT_NE(rig.player.mode(), MediaPlayer::Mode::Playing);
    // Pause twice: resumes and moves the cue point to where it resumed.
    rig.form().Button10.click();
    rig.clock.sleepMs(1000);
    rig.form().Button11.click();
    rig.form().Button11.click();
    // Play set off at 10000 and 1000 ms of virtual time passed before the first pause, so the
    // resume happens at 11000.
    EXPECT_EQ(rig.app->mp3.cuePoint, 11000);
    EXPECT_EQ(rig.player.mode(), MediaPlayer::Mode::Playing);
    rig.form().Button12.click();
    EXPECT_EQ(rig.player.position(), 0);
    EXPECT_EQ(rig.app->mp3.cuePoint, 0);
    EXPECT_EQ(rig.form().Panel34.caption(), "0");
}

TEST(Mp3Player, WithoutASongOnlyLoadActsAndAnUnreadableSongIsReported) {
    MusicRig rig;
    rig.loadShow({encodeRecord(2, 1, 1)});
    // The check has to be scheduled, since the click on Button1 below holds the test until the
    // laser stops. Button2 ends the show so that the click can return.
    rig.after(20, [&] {
        rig.form().Button12.click();  // no song: the laser is not stopped
        EXPECT_EQ(rig.state().running, 1);
        rig.form().Button2.click();
    });
    rig.form().Button1.click();
    rig.dialogs.queueOpen("/music/broken.wav");
    // guarded() turns the failed load into a dialog message, which the next line reads.
    rig.app->guarded([&] { rig.form().Button9.click(); });
    EXPECT_EQ(rig.dialogs.messages.back(), "Cannot open the song /music/broken.wav");
    EXPECT_EQ(rig.form().Panel31.caption(), "");
    // The failed load empties the caption, yet songLoaded() still answers true.
    EXPECT_TRUE(rig.app->mp3.songLoaded());
}

TEST(Mp3Player, TheEndOfTheSongStopsTheLaser) {
    MusicRig rig(2000);
    rig.loadShow({encodeRecord(2, 1, 1)});
    rig.loadSong();
    // The song is started first because the click on Button1 does not return while the show runs.
    // Nothing here clicks Stop, so its return already shows that the end of the song stopped the
    // laser.
    rig.form().Button10.click();
    rig.form().Button1.click();  // runs until the song ends
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_GE(rig.clock.nowMs(), 2000);
    EXPECT_EQ(rig.player.position(), 0);
    EXPECT_FALSE(rig.form().Timer2.active());
}

// An entry takes two lines, the time and then the show's name, and a line holding a single space
// marks the end of the list. Of the four picks made with a song loaded, two are recorded: the one
// at the repeated position and the one after the jump back are not.
TEST(Motlist, RecordingRules) {
    MusicRig rig;
    rig.pickFromList(0);  // no song yet: nothing recorded
    rig.loadSong();
    rig.pickFromList(0);  // at position 0: recorded at 1
    rig.pickFromList(1);  // same position, halted: not recorded
    rig.player.seek(12000);
    rig.pickFromList(2);
    rig.player.seek(9000);  // a jump back
    rig.pickFromList(1);
    const auto& m = rig.form().Memo4;
    EXPECT_EQ(m.get(0), "1");
    EXPECT_EQ(m.get(1), "a.mot");
    EXPECT_EQ(m.get(2), "12000");
    EXPECT_EQ(m.get(3), "c.mot");
    EXPECT_EQ(m.get(4), " ");
    // The write position counts lines, not entries: two entries of two lines make 4.
    EXPECT_EQ(rig.app->motlist.writePosition, 4);
    EXPECT_EQ(m.count(), 2000);
}

// The list is written straight into the memo, with times on even lines and names on odd ones, so
// playback is tested apart from recording.
TEST(Motlist, PlaybackSwitchesEachShowAtTheFirstTickAfterItsTime) {
    MusicRig rig;
    auto& m = rig.form().Memo4;
    const std::pair<const char*, const char*> entries[] = {
        {"1000", "a.mot"}, {"2000", "b.mot"}, {"3000", "c.mot"}};
    for (int i = 0; i < 3; ++i) {
        m.set(2 * i, entries[i].first);
        m.set(2 * i + 1, entries[i].second);
    }
    rig.loadSong();
    rig.form().sb16.setPosition(100);
    std::vector<int> seen;  // the X of the show playing every 500 ms of the song, -1 when none
    for (int t = 500; t <= 4000; t += 500)
        rig.after(t, [&] { seen.push_back(rig.state().running ? rig.state().x : -1); });
    // Stopping at 4100 ms lies behind the last sample at 4000 ms. The quit is needed for
    // events.run() to return.
    rig.after(4100, [&] {
        rig.form().Button18.click();
        rig.events.quit();
    });
    rig.form().Button17.click();  // plays the song; the position ticks load the shows
    rig.events.run();
    // The samples at 1000, 2000 and 3000 ms still show the state before the switch, because an
    // entry takes effect at a tick after its time. Show a is therefore first seen at 1500 ms.
    EXPECT_EQ(seen, (std::vector<int>{-1, -1, 10, 10, 20, 20, 30, 30}));
    EXPECT_FALSE(rig.app->motlist.following);
    EXPECT_EQ(rig.state().running, 0);
    EXPECT_EQ(rig.player.position(), 0);
}

// The bad time surfaces as an exception that guarded() reports. Following, timer and player must
// all be at rest afterwards, not left half started.
TEST(Motlist, ATimeThatIsNoNumberStopsTheFollowingAtRest) {
    MusicRig rig;
    rig.form().Memo4.set(0, "12x");
    rig.form().Memo4.set(1, "a.mot");
    rig.loadSong();
    rig.app->guarded([&] { rig.form().Button17.click(); });
    EXPECT_EQ(rig.dialogs.messages.back(), "'12x' is not a valid integer value");
    EXPECT_FALSE(rig.app->motlist.following);
    EXPECT_FALSE(rig.form().Timer2.active());
    EXPECT_NE(rig.player.mode(), MediaPlayer::Mode::Playing);
}

TEST(Motlist, DeleteTakesBackTheLastEntryAndSaveLoadsBack) {
    MusicRig rig;
    rig.loadSong();
    for (int i = 0; i < 3; ++i) {
        rig.player.seek(1000 * (i + 1));
        rig.pickFromList(i);
    }
    // Taking back the entry at 3000 moves the write position from 6 to 4. The player goes on from
    // 2000, the time of the entry now last, and the cue point is set one past it, to 2001.
    rig.form().Button22.click();
    EXPECT_EQ(rig.form().Memo4.get(4), " ");
    EXPECT_EQ(rig.app->motlist.writePosition, 4);
    EXPECT_EQ(rig.app->mp3.cuePoint, 2001);
    EXPECT_EQ(rig.player.mode(), MediaPlayer::Mode::Playing);
    EXPECT_EQ(rig.player.position(), 2000);
    // The name is given without an extension, and the file is expected with .mtm added. All 2000
    // lines are saved, blank ones included.
    rig.dialogs.queueSave("/lists/set");
    rig.form().Button20.click();
    EXPECT_EQ(splitLines(rig.files.files.at("/lists/set.mtm")).size(), 2000u);
    rig.form().Button21.click();
    EXPECT_EQ(rig.form().Memo4.get(0), " ");
    rig.dialogs.queueOpen("/lists/set.mtm");
    rig.form().Button19.click();
    EXPECT_EQ(rig.form().Memo4.get(2), "2000");
    EXPECT_EQ(rig.form().Memo4.count(), 2000);
    rig.form().Button22.click();  // write position 0 after Clear: nothing changes in the list
    EXPECT_EQ(rig.form().Memo4.get(2), "2000");
    // With no entry before the write position the time counts as 0, so the cue point becomes 0 +
    // 1.
    EXPECT_EQ(rig.app->mp3.cuePoint, 1);
}

TEST(Mp3Length, ReadsTheFramesOfAnMp3) {
    // 40 MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz: 1152 samples each.
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        // A frame at these settings is 144 x 128000 / 44100 = 417.96 bytes long, cut to 417 as the
        // padding bit is not set. With another size the next header would not be found where the
        // last frame ends.
        std::string frame(417, '\0');
        frame[0] = '\xFF', frame[1] = '\xFB', frame[2] = '\x90', frame[3] = '\x00';
        bytes += frame;
    }
    EXPECT_EQ(mp3LengthMs(bytes), 1045);  // 40 x 1152 / 44100 s
    EXPECT_EQ(mp3LengthMs("no audio here"), std::nullopt);
}

// A show whose name holds a CR or LF is not recorded, with a message naming it, and the Motlist
// is left as it was: saved and loaded again, every entry keeps its time and its show.
TEST(Motlist, ANameWithALineBreakIsNotRecordedAndTheListSurvivesARoundTrip) {
    struct Case {
        const char* name;
        std::string file;
        // Otherwise the start of the expected message. A CR or LF appears in it as a visible
        // escape, and a long name is cut after 60 characters, here b and 59 x, followed by three
        // dots.
        std::string quoted;  // "" when the show is recorded
    };
    const Case cases[] = {
        {"CR", "b\r.mot", "'b\\r.mot' is not recorded in the Motlist"},
        {"LF", "b\n.mot", "'b\\n.mot' is not recorded in the Motlist"},
        {"CR LF", "b\r\n.mot", "'b\\r\\n.mot' is not recorded in the Motlist"},
        {"a long name with CR", "b" + std::string(80, 'x') + "\r.mot",
         "'b" + std::string(59, 'x') + "...' is not recorded in the Motlist"},
        {"a plain name", "bb.mot", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicRig rig;
        // The file is added before loadSong() sets the folder again, so that the list includes it.
        rig.files.files["/shows/" + c.file] =
            joinLines(SimRig::showLines({encodeRecord(2, 40, 40)}, 150, 0, 10));
        rig.loadSong();
        // Entries are found by name, as the place of the case's file in the list varies with its
        // name.
        auto pick = [&](int64_t ms, const std::string& name) {
            rig.player.seek(ms);
            for (int i = 0; i < rig.form().FileListBox1.count(); ++i)
                if (rig.form().FileListBox1.item(i) == name) rig.pickFromList(i);
        };
        pick(1000, "a.mot");
        pick(2000, c.file);
        EXPECT_EQ(decodeRecord(rig.doc().picture(1), 0).x, 40);  // the show loads all the same
        pick(3000, "c.mot");

        const bool recorded = c.quoted.empty();
        // Seven lines are compared: three entries and the end mark when the show is recorded, or
        // two entries and three blank lines when it is refused. The entry at 3000 must follow
        // directly, without a gap for the refused one.
        const std::vector<std::string> list =
            recorded
                ? std::vector<std::string>{"1000", "a.mot", "2000", c.file, "3000", "c.mot", " "}
                : std::vector<std::string>{"1000", "a.mot", "3000", "c.mot", " ", " ", " "};
        auto head = [&] {
            const auto& lines = rig.form().Memo4.lines();
            return std::vector<std::string>(lines.begin(), lines.begin() + 7);
        };
        EXPECT_EQ(head(), list);
        EXPECT_EQ(rig.app->motlist.writePosition, recorded ? 6 : 4);
        // The same load is refused a live key as well, in a message of its own.
        std::vector<std::string> told;
        for (const std::string& m : rig.dialogs.messages)
            if (m.find("Motlist") != std::string::npos) told.push_back(m);
        if (recorded) {
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_EQ(told.size(), 1u);
            // rfind with position 0 matches only at the start, so this checks the beginning of the
            // message.
            for (const std::string& m : told) EXPECT_EQ(m.rfind(c.quoted, 0), 0u) << m;
        }

        rig.dialogs.queueSave("/lists/set");
        rig.form().Button20.click();
        // The list is cleared between saving and loading, so what is compared below comes from the
        // file and not from lines left in the memo.
        rig.form().Button21.click();
        rig.dialogs.queueOpen("/lists/set.mtm");
        rig.form().Button19.click();
        EXPECT_EQ(rig.form().Memo4.count(), Motlist::kLines);
        EXPECT_EQ(head(), list);
    }
}
