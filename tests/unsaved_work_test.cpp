// Edits that were not saved: a New, a Load, a file-list load and Exit ask the operator first
// where a window can ask; without one, and every minute while there are edits, the show goes to
// the recovery file of the start directory, which the next start offers.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "show/TextLines.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// The recovery file: the start directory of the rig is its current directory.
std::string recovery(SimRig& rig) { return rig.app->recoveryPath(); }

void drawAPoint(SimRig& rig) { rig.app->i1MouseDown(100, 100, 1); }
}  // namespace

TEST(UnsavedWork, EveryActionThatWouldDropEditsAsksFirst) {
    struct Action {
        const char* name;
        void (*run)(SimRig& rig);
        bool (*done)(SimRig& rig);  // whether the action went through
    };
    const Action actions[] = {
        {"New", [](SimRig& rig) { rig.form().Neu1.click(); },
         [](SimRig& rig) { return !rig.app->doc.edited(); }},
        {"Load Sequenz",
         [](SimRig& rig) {
             rig.dialogs.queueOpen("/shows/other.mot");
             rig.form().Sequenzladen1.click();
         },
         [](SimRig& rig) { return rig.app->doc.line(21) == "01C8C8"; }},
        {"a show of the file list",
         [](SimRig& rig) {
             rig.form().FileListBox1.setFolder("/shows");
             rig.form().FileListBox1.setItemIndex(0);
             rig.form().FileListBox1.click();
         },
         [](SimRig& rig) { return rig.app->doc.line(21) == "01C8C8"; }},
        {"Exit", [](SimRig& rig) { rig.form().Beenden1.click(); },
         [](SimRig& rig) { return rig.events.quitRequested(); }},
    };
    struct Reply {
        const char* name;
        Answer answer;
        bool goesOn;
        bool saved;
    };
    const Reply replies[] = {
        {"Cancel keeps the edits and stays", Answer::Cancel, false, false},
        {"No drops the edits", Answer::No, true, false},
        {"Yes saves them first", Answer::Yes, true, true},
    };
    for (const auto& a : actions)
        for (const auto& r : replies) {
            SCOPED_TRACE(std::string(a.name) + ": " + r.name);
            SimRig rig;
            rig.app->windowAsks = true;
            rig.files.files["/shows/other.mot"] = joinLines(SimRig::showLines({"01C8C8"}));
            rig.loadShow({"020A0A"});
            EXPECT_FALSE(rig.app->doc.edited());
            drawAPoint(rig);
            ASSERT_TRUE(rig.app->doc.edited());
            const auto edited = rig.app->doc.lines();
            rig.dialogs.queueAnswer(r.answer);
            if (r.answer == Answer::Yes) rig.dialogs.queueSave("/shows/saved.mot");
            const size_t messagesBefore = rig.dialogs.messages.size();
            a.run(rig);
            ASSERT_GT(rig.dialogs.messages.size(), messagesBefore);
            EXPECT_EQ(rig.dialogs.messages[messagesBefore],
                      "The show has changes that are not saved.\r\n\r\nSave them first?");
            EXPECT_EQ(a.done(rig), r.goesOn);
            if (!r.goesOn) {
                EXPECT_EQ(rig.app->doc.lines(), edited);
            }
            EXPECT_EQ(rig.files.files.count("/shows/saved.mot") == 1, r.saved);
            if (r.saved) {
                EXPECT_EQ(rig.files.files["/shows/saved.mot"], joinLines(edited));
            }
        }
}

TEST(UnsavedWork, WithoutAWindowTheEditsGoToTheRecoveryFileWhichTheNextStartOffers) {
    SimRig rig;  // no window: nobody to ask
    rig.loadShow({"020A0A"});
    rig.after(10, [&] { drawAPoint(rig); });
    rig.after(20, [&] { rig.form().Beenden1.click(); });
    rig.events.run();
    ASSERT_EQ(rig.files.files.count(recovery(rig)), 1u);
    const std::string kept = rig.files.files[recovery(rig)];
    EXPECT_EQ(kept, joinLines(rig.app->doc.lines()));
    EXPECT_TRUE(rig.dialogs.messages.empty());

    // The next start, in the same directory, offers it; Yes opens it as edits still to save.
    SimRig next;
    next.files.files[recovery(next)] = kept;
    next.dialogs.queueAnswer(Answer::Yes);
    next.app->offerRecovery();
    ASSERT_EQ(next.dialogs.messages.size(), 1u);
    EXPECT_NE(next.dialogs.messages[0].find("were not saved"), std::string::npos);
    EXPECT_EQ(joinLines(next.app->doc.lines()), kept);
    EXPECT_TRUE(next.app->doc.edited());

    // Declined, it is kept aside instead of being overwritten by this run's own copy.
    SimRig declined;
    declined.files.files[recovery(declined)] = kept;
    declined.dialogs.queueAnswer(Answer::No);
    declined.app->offerRecovery();
    EXPECT_EQ(declined.files.files[recovery(declined) + ".old"], kept);
}

TEST(UnsavedWork, TheAutosaveKeepsACopyOnlyWhileThereAreEdits) {
    SimRig rig;
    rig.loadShow({"020A0A"});
    rig.app->autosave.setActive(true);
    rig.after(61000, [&] { EXPECT_EQ(rig.files.files.count(recovery(rig)), 0u); });
    rig.after(62000, [&] { drawAPoint(rig); });
    rig.after(125000, [&] {
        ASSERT_EQ(rig.files.files.count(recovery(rig)), 1u);
        EXPECT_EQ(rig.files.files[recovery(rig)], joinLines(rig.app->doc.lines()));
        rig.app->autosave.setActive(false);
        rig.events.quit();
    });
    rig.events.run();
}
