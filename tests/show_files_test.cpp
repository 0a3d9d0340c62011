// The show file commands and the picture buttons.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "output/VirtualConverter.h"
#include "show/PointRecord.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// Encodes one point as picture text, so rec(2, 9, 9) is "020909".
std::string rec(int c, int x, int y) { return encodeRecord(c, x, y); }
}  // namespace

TEST(ShowFiles, NewThenSaveWritesA150LineShow) {
    SimRig rig;
    rig.form().Neu1.click();
    rig.dialogs.queueSave("/shows/new");  // typed without extension
    rig.form().Sequenzspeichern1.click();
    const auto lines = splitLines(rig.files.files.at("/shows/new.mot"));
    ASSERT_EQ(lines.size(), 150u);
    EXPECT_EQ(rig.files.files.at("/shows/new.mot").substr(0, 5), "150\r\n");
    EXPECT_EQ(lines[3], "100");
    EXPECT_EQ(lines[9], "0");
    EXPECT_EQ(lines[1], "0");  // New sets the blank repeats to 0
    EXPECT_EQ(lines[4], "0000000000 0");
    EXPECT_EQ(lines[10], "360");
    for (int i = 11; i < 20; ++i) EXPECT_EQ(lines[static_cast<size_t>(i)], "1");
    for (size_t i = 20; i < 150; ++i) EXPECT_EQ(lines[i], "");
}

TEST(ShowFiles, SaveAsksBeforeOverwritingAndCancelWritesNothing) {
    SimRig rig;
    rig.files.files["/shows/a.mot"] = "old";
    // Setting the index selects the file without loading it, which is why the document still has
    // its initial 5000 lines when it is saved at the end.
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().FileListBox1.setItemIndex(0);
    rig.form().Sequenzspeichern1.click();  // cancelled
    EXPECT_EQ(rig.files.files.at("/shows/a.mot"), "old");
    // The dialog was offered the selected file's path even though it was then cancelled.
    EXPECT_EQ(rig.dialogs.lastSaveInitialPath, "/shows/a.mot");
    rig.dialogs.queueSave("/shows/a.mot");
    rig.dialogs.queueAnswer(Answer::No);
    rig.form().Sequenzspeichern1.click();
    EXPECT_EQ(rig.files.files.at("/shows/a.mot"), "old");
    EXPECT_EQ(rig.dialogs.messages.back(), "File Exist\r\n\r\nOverwrite ?");
    // A queued reply serves one dialog, so the path and the answer are queued again for this
    // attempt.
    rig.dialogs.queueSave("/shows/a.mot");
    rig.dialogs.queueAnswer(Answer::Yes);
    rig.form().Sequenzspeichern1.click();
    EXPECT_EQ(splitLines(rig.files.files.at("/shows/a.mot")).size(), 5000u);
}

TEST(ShowFiles, AFailedSaveKeepsTheOldFileAndReportsTheSystemError) {
    SimRig rig;
    rig.files.files["/shows/a.mot"] = "old";
    // Yes to the overwrite question lets the save go on to the write itself, which this entry
    // makes fail.
    rig.files.readOnly.insert("/shows/a.mot");
    rig.dialogs.queueSave("/shows/a.mot");
    rig.dialogs.queueAnswer(Answer::Yes);
    rig.app->guarded([&] { rig.form().Sequenzspeichern1.click(); });
    EXPECT_EQ(rig.files.files.at("/shows/a.mot"), "old");
    // The overwrite question is also among the messages, so the error is looked for at the end.
    EXPECT_EQ(rig.dialogs.messages.back(), "Cannot write \"/shows/a.mot\": Permission denied");
}

TEST(ShowFiles, InsertAndDeletePicture) {
    SimRig rig;
    rig.loadShow({rec(2, 1, 1), rec(2, 2, 2), rec(2, 3, 3), rec(2, 4, 4), rec(2, 5, 5)});
    // sb1 chooses the picture both buttons work on. Button27 inserts an empty picture 3 and moves
    // the old pictures 3 to 5 to 4 to 6; with sb1 still at 3, Button26 then removes that empty
    // picture again.
    rig.form().sb1.setPosition(3);
    rig.form().Button27.click();
    EXPECT_EQ(rig.doc().count(), 151);
    EXPECT_EQ(rig.doc().picture(3), "");
    EXPECT_EQ(rig.doc().picture(4), rec(2, 3, 3));
    EXPECT_EQ(rig.doc().picture(6), rec(2, 5, 5));
    rig.form().Button26.click();
    EXPECT_EQ(rig.doc().count(), 150);
    EXPECT_EQ(rig.doc().picture(3), rec(2, 3, 3));
}

TEST(ShowFiles, LoadSequenceStopsAndReportsAMissingFile) {
    SimRig rig;
    rig.dialogs.queueOpen("/nowhere.mot");
    rig.form().Sequenzladen1.click();
    // Comparing the whole list also proves that nothing was reported after the missing file.
    EXPECT_EQ(rig.dialogs.messages, (std::vector<std::string>{"File nicht vorhanden"}));
    EXPECT_EQ(rig.dialogs.lastFilterIndex, 1);
    // The three numbers come back in the controls checked below: 300 in sb2, 3 in Panel4, and 20
    // as a Timer5 interval of 2000, a factor of 100.
    rig.files.files["/s.mot"] = joinLines(SimRig::showLines({rec(2, 9, 9)}, 300, 3, 20));
    rig.dialogs.queueOpen("/s.mot");
    rig.form().Sequenzladen1.click();
    EXPECT_EQ(rig.form().sb2.position(), 300);
    EXPECT_EQ(rig.form().Panel4.caption(), "3");
    EXPECT_EQ(rig.form().Timer5.interval(), 2000);
}

TEST(ShowFiles, FileListLoadDuringOutputContinuesWithPictureOneOfTheNewShow) {
    SimRig rig;
    // The x values differ between the shows, 10 and 11 against 200 and 201, so each point sent
    // tells which show it came from.
    rig.files.files["/shows/a.mot"] =
        joinLines(SimRig::showLines({rec(2, 10, 10), rec(2, 11, 11)}, 150, 0, 1));
    rig.files.files["/shows/b.mot"] =
        joinLines(SimRig::showLines({rec(2, 200, 200), rec(2, 201, 201)}, 150, 0, 1));
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().FileListBox1.setItemIndex(0);
    rig.form().FileListBox1.click();
    rig.form().sb16.setPosition(100);
    // Writes made before the run are dropped, so the replay below sees just this output.
    rig.port.writes.clear();
    // The switch has to be scheduled before the run starts, because startAndStopAfter returns only
    // when the output is over. At 250 it falls in the middle of the run.
    rig.after(250, [&] {
        rig.form().FileListBox1.setItemIndex(1);
        rig.form().FileListBox1.click();
        // The load happens inside the running output and must leave it running.
        EXPECT_TRUE(rig.app->engine.loopActive());
        EXPECT_EQ(rig.state().running, 1);
    });
    rig.startAndStopAfter(500);
    // The recorded port writes are replayed through a converter that turns them back into points.
    VirtualConverter vc;
    std::vector<int> xs;
    vc.onPoint = [&](const BeamPoint& p) { xs.push_back(p.x); };
    for (auto w : rig.port.writes) vc.PortOut(w.port, w.value);
    // The first 200 marks the switch. A 201 ahead of it would fail the check on the points before
    // the switch, so picture 1 must come out before picture 2.
    auto first200 = std::find(xs.begin(), xs.end(), 200);
    ASSERT_NE(first200, xs.end());
    // Before the switch only the first show; after it picture 1 of the new show first.
    EXPECT_TRUE(
        std::all_of(xs.begin(), first200, [](int x) { return x == 10 || x == 11 || x == 128; }));
    // No point of the old show may return after the switch; the last three points of the run are
    // left out of this check.
    EXPECT_TRUE(std::none_of(first200, xs.end() - 3, [](int x) { return x == 10 || x == 11; }));
    EXPECT_FALSE(rig.state().showLoadGuard);
    // Both loads bound their shows to the live keys Q and W.
    EXPECT_EQ(rig.form().liveList.lines(),
              (std::vector<std::string>{"Live Settings", "/shows/a.mot", "/shows/b.mot"}));
    EXPECT_EQ(rig.form().Panel18.caption(), "b.mot");
}

TEST(ShowFiles, FileListLoadOfAMissingFileKeepsTheShowAndFreesTheGuard) {
    SimRig rig;
    rig.files.files["/shows/a.mot"] = "x";
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().FileListBox1.setItemIndex(0);
    // The file must exist while the folder is listed and vanish afterwards, so that the list still
    // offers a name that can no longer be loaded.
    rig.files.files.erase("/shows/a.mot");
    std::vector<std::string> recorded, bound;
    // Replacing both hooks shows how far the load got: the name is recorded, but a show that was
    // not found is not bound to a live key.
    rig.app->showFiles.recordMotlist = [&](const std::string& n) { recorded.push_back(n); };
    rig.app->showFiles.appendLiveKey = [&](const std::string& p) { bound.push_back(p); };
    rig.form().FileListBox1.click();
    EXPECT_EQ(rig.dialogs.messages, (std::vector<std::string>{"File nicht vorhanden"}));
    EXPECT_EQ(recorded, (std::vector<std::string>{"a.mot"}));  // recorded before the existence test
    EXPECT_TRUE(bound.empty());
    EXPECT_FALSE(rig.state().showLoadGuard);
    EXPECT_EQ(rig.doc().count(), 5000);
}

TEST(ShowFiles, DeleteAsksAndKeepsTheLoadedShow) {
    SimRig rig;
    rig.files.files["/shows/a.mot"] = joinLines(SimRig::showLines({rec(2, 9, 9)}));
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().FileListBox1.setItemIndex(0);
    rig.form().FileListBox1.click();
    rig.form().DeletefromFilelist1.click();  // unanswered: No
    EXPECT_TRUE(rig.files.exists("/shows/a.mot"));
    rig.dialogs.queueAnswer(Answer::Yes);
    // menu is a second way to the same delete, this time answered with Yes.
    rig.form().menu.click();
    EXPECT_FALSE(rig.files.exists("/shows/a.mot"));
    EXPECT_EQ(rig.form().FileListBox1.count(), 0);
    // The delete removes the file and its list entry, while the document keeps the show already
    // loaded.
    EXPECT_EQ(rig.doc().picture(1), rec(2, 9, 9));
    EXPECT_EQ(rig.dialogs.messages.back(), "Are you sure you want to delete this File ?");
}

TEST(ShowFiles, TheFileMenuIsClosedDuringOutput) {
    SimRig rig;
    rig.loadShow({rec(2, 9, 9)});
    // The callback runs at 20, inside an output that is stopped at 40. A click on a closed menu
    // item returns false.
    rig.after(20, [&] {
        EXPECT_FALSE(rig.form().Neu1.click());
        EXPECT_FALSE(rig.form().About1.click());
        EXPECT_EQ(rig.doc().count(), 150);
    });
    rig.startAndStopAfter(40);
    EXPECT_TRUE(rig.form().Neu1.operable());
}

TEST(ShowFiles, HeaderIsAppliedToTheControls) {
    SimRig rig;
    // 5000 lies above the range of sb2, which stops at 2000.
    auto lines = SimRig::showLines({rec(2, 9, 9)}, 5000);
    // Flags 0, 2 and 3 are set, flag 1 is clear, and the pumping value 12 goes to sb17. The nines
    // stand in the reserved places and must have no effect.
    lines[4] = "1011999999 12";
    lines[6] = "40";
    lines[9] = "16";
    lines[10] = "180";
    rig.files.files["/s.mot"] = joinLines(lines);
    rig.app->shows.LoadShowFile("/s.mot");
    EXPECT_EQ(rig.form().sb2.position(), 2000);
    EXPECT_FALSE(rig.form().cb3.checked());  // checked, then unchecked by "Rotate right"
    EXPECT_TRUE(rig.form().cb33.checked());
    EXPECT_TRUE(rig.form().cb5.checked());
    EXPECT_FALSE(rig.form().cb4.checked());
    EXPECT_EQ(rig.form().sb17.position(), 12);
    EXPECT_EQ(rig.form().Panel13.caption(), "40");
    EXPECT_TRUE(rig.form().bs5.checked());
    // The state keeps the header's own value 16, while the button is number 5, since 16 is 2 to
    // the power 4.
    EXPECT_EQ(rig.state().switchValue, 16);
    EXPECT_EQ(rig.state().anim.rotationLimit, 180);  // the position itself, not divided by 4
    // 100 selects no switch, so a second load in the same rig must leave the earlier button
    // checked.
    lines[9] = "100";
    rig.files.files["/s.mot"] = joinLines(lines);
    rig.app->shows.LoadShowFile("/s.mot");
    EXPECT_TRUE(rig.form().bs5.checked());
}

TEST(ShowFiles, AHeaderValueThatIsNotDecimalStopsTheLoadQuotingIt) {
    // Hexadecimal forms are no numbers in a show header: the load stops with the conversion
    // error naming the text, and the controls applied before the bad line keep their values.
    struct Case {
        int line;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "$10"}, Case{0, "0x20"}, Case{5, "$A"}, Case{6, "0X1F"}, Case{10, "1e3"}}) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.text);
        SimRig rig;
        auto lines = SimRig::showLines({rec(2, 9, 9)}, 300);
        lines[static_cast<size_t>(c.line)] = c.text;
        rig.files.files["/s.mot"] = joinLines(lines);
        rig.app->guarded([&] { rig.app->shows.LoadShowFile("/s.mot"); });
        ASSERT_FALSE(rig.dialogs.messages.empty());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the file and line that follow the error text are left open.
        EXPECT_EQ(rig.dialogs.messages.back().rfind(
                      "'" + std::string(c.text) + "' is not a valid integer value", 0),
                  0u);
        if (c.line > 0) {
            EXPECT_EQ(rig.form().sb2.position(), 300);
        }
    }
}

TEST(ShowFiles, SavingToANewNameSelectsTheSavedFile) {
    SimRig rig;
    rig.files.files["/shows/a.mot"] = joinLines(SimRig::showLines({rec(2, 9, 9)}));
    rig.files.files["/shows/c.mot"] = joinLines(SimRig::showLines({rec(2, 9, 9)}));
    rig.form().FileListBox1.setFolder("/shows");
    rig.form().FileListBox1.setItemIndex(0);  // a.mot
    rig.dialogs.queueSave("/shows/b");
    rig.form().Sequenzspeichern1.click();
    ASSERT_TRUE(rig.files.files.count("/shows/b.mot"));
    // The new file sorts between a.mot and c.mot, so the list has to be read again and the
    // selection moved to the saved name.
    EXPECT_EQ(rig.form().FileListBox1.fileName(), "/shows/b.mot");
    // No reply is queued, so this save is cancelled; it serves just to show the suggested path.
    rig.form().Sequenzspeichern1.click();  // the next save suggests the saved file
    EXPECT_EQ(rig.dialogs.lastSaveInitialPath, "/shows/b.mot");
    // A save into another folder leaves the list's selection alone.
    rig.dialogs.queueSave("/elsewhere/d");
    rig.form().Sequenzspeichern1.click();
    EXPECT_EQ(rig.form().FileListBox1.fileName(), "/shows/b.mot");
}
