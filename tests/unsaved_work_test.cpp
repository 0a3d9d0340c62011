// Edits that were not saved: a New, a Load, a file-list load and Exit ask the operator first
// where a window can ask; without one, and every minute while there are edits, the show goes to
// the recovery file of the start directory, which the next start offers.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "show/Ilda.h"
#include "show/TestPattern.h"
#include "show/TextLines.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// The recovery file: the start directory of the rig is its current directory.
std::string recovery(SimRig& rig) { return rig.app->recoveryPath(); }

void drawAPoint(SimRig& rig) { rig.app->i1MouseDown(100, 100, 1); }

// A MIDI note that picks entry 0 of the show folder (other.mot) at the key offset 36.
void noteForOther(SimRig& rig) {
    rig.form().FileListBox1.setFolder("/shows");
    rig.app->midiNotes.FormShow();
    rig.app->midiNotes.lastNote = 0;  // a repeated note would be taken for the one still held
    rig.midi.inject(0x90 | (36u << 8) | (100u << 16));
}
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
        {"Import ILDA",
         [](SimRig& rig) {
             rig.files.files["/in/logo.ild"] = exportIlda({"01C8C8"}, "logo", 5);
             rig.dialogs.queueOpen("/in/logo.ild");
             rig.form().ImportILDA1.click();
         },
         [](SimRig& rig) { return rig.app->doc.line(21) == "01C8C8"; }},
        {"Scanner Test Pattern", [](SimRig& rig) { rig.form().ScannerTestPattern1.click(); },
         [](SimRig& rig) { return rig.app->doc.line(21) == testPatternPicture(); }},
        {"a live key while no output runs",
         [](SimRig& rig) {
             rig.form().liveList.assign({"Live Settings", "/shows/other.mot"});
             rig.app->FormKeyDown('Q');
         },
         [](SimRig& rig) { return rig.app->doc.line(21) == "01C8C8"; }},
        {"a MIDI note while no output runs",
         [](SimRig& rig) {
             // The note starts the output with the new show; it is stopped a moment later.
             rig.after(50, [&rig] { rig.form().Button2.click(); });
             noteForOther(rig);
         },
         [](SimRig& rig) { return rig.app->doc.line(21) == "01C8C8"; }},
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

// Where nobody can be asked, a replaced show's edits go to a recovery file of their own first:
// one that nothing overwrites or removes (not the next edits' copy, not a clean Exit), and that
// the next start names.
TEST(UnsavedWork, WhereNobodyCanBeAskedTheReplacedEditsAreKeptAsideFirst) {
    struct Road {
        const char* name;
        // Replaces the show at the rig's current time: with the output running from time 0 and
        // stopped at 300 ms where the road needs a show.
        void (*replace)(SimRig& rig);
        bool duringShow;
        std::string (*expectedPicture)();
    };
    const Road roads[] = {
        {"a live key during a show",
         [](SimRig& rig) {
             rig.form().liveList.assign({"Live Settings", "/shows/other.mot"});
             rig.app->FormKeyDown('Q');
         },
         true, [] { return std::string("01C8C8"); }},
        {"a MIDI note during a show", [](SimRig& rig) { noteForOther(rig); }, true,
         [] { return std::string("01C8C8"); }},
        {"a Motlist switch",
         [](SimRig& rig) {
             rig.form().FileListBox1.setFolder("/shows");
             rig.app->switching.motlistSwitch("/shows/other.mot", nullptr);
             rig.form().Timer2.setActive(false);  // no song plays here to follow
         },
         true, [] { return std::string("01C8C8"); }},
        {"a random pick without a show",
         [](SimRig& rig) {
             // Two entries: the pick is entry 1, the show as it was saved.
             rig.form().FileListBox1.setFolder("/shows");
             rig.app->switching.Timer1Timer();
         },
         false, [] { return std::string("020A0A"); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        SimRig rig;
        rig.app->windowAsks = true;  // a window is there, but nobody can answer in time
        rig.files.files["/shows/other.mot"] = joinLines(SimRig::showLines({"01C8C8"}));
        rig.loadShow({"020A0A"});
        std::vector<std::vector<std::string>> edits;
        // Twice: the second replacement keeps its edits beside the first one's.
        for (int round = 0; round < 2; ++round) {
            drawAPoint(rig);
            ASSERT_TRUE(rig.app->doc.edited());
            edits.push_back(rig.app->doc.lines());
            if (road.duringShow) {
                rig.after(100, [&] { road.replace(rig); });
                rig.after(300, [&] { rig.form().Button2.click(); });
                rig.form().Button1.click();
            } else {
                road.replace(rig);
            }
            EXPECT_TRUE(rig.dialogs.messages.empty());  // nothing asked, nothing held up
            EXPECT_EQ(rig.app->doc.line(21), road.expectedPicture());
            const std::string kept = "/work/3.1-recovery-" + std::to_string(round + 1) + ".mot";
            ASSERT_EQ(rig.files.files.count(kept), 1u);
        }
        for (size_t i = 0; i < edits.size(); ++i)
            EXPECT_EQ(rig.files.files["/work/3.1-recovery-" + std::to_string(i + 1) + ".mot"],
                      joinLines(edits[i]));

        // A clean Exit leaves them; the next start names them.
        rig.form().Beenden1.click();
        ASSERT_EQ(rig.files.files.count("/work/3.1-recovery-1.mot"), 1u);
        SimRig next;
        for (const auto& [path, bytes] : rig.files.files)
            if (path.rfind("/work/3.1-recovery", 0) == 0) next.files.files[path] = bytes;
        next.app->offerRecovery();
        ASSERT_EQ(next.dialogs.messages.size(), 1u);
        EXPECT_NE(
            next.dialogs.messages[0].find("/work/3.1-recovery-1.mot\r\n/work/3.1-recovery-2.mot"),
            std::string::npos);
    }
}

TEST(UnsavedWork, EditsThatCannotBeKeptAsideKeepTheShow) {
    SimRig rig;
    rig.files.files["/shows/other.mot"] = joinLines(SimRig::showLines({"01C8C8"}));
    rig.loadShow({"020A0A"});
    drawAPoint(rig);
    const auto edited = rig.app->doc.lines();
    rig.files.readOnly.insert("/work/3.1-recovery-1.mot");
    rig.form().FileListBox1.setFolder("/shows");
    rig.app->switching.Timer1Timer();  // a random pick: nobody to ask
    EXPECT_EQ(rig.app->doc.lines(), edited);
    EXPECT_TRUE(rig.app->doc.edited());
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_NE(rig.dialogs.messages[0].find("could not be kept aside: it was not replaced"),
              std::string::npos)
        << rig.dialogs.messages[0];
}

TEST(UnsavedWork, AShowNotChangedSinceItWasMadeIsNoUnsavedChangeButAnEditedOneIs) {
    // What opens a show that exists in no show file: the test pattern, and ILDA imports with
    // and without changes said on the way (bytes after the closing header are left out).
    struct Made {
        const char* name;
        void (*open)(SimRig& rig);
        const char* title;
    };
    const Made made[] = {
        {"Scanner Test Pattern", [](SimRig& rig) { rig.form().ScannerTestPattern1.click(); },
         "Scanner Test Pattern"},
        {"ILDA import",
         [](SimRig& rig) {
             rig.files.files["/in/logo.ild"] = exportIlda({"01C8C8"}, "logo", 5);
             rig.dialogs.queueOpen("/in/logo.ild");
             rig.form().ImportILDA1.click();
         },
         "/in/logo.ild (imported)"},
        {"ILDA import with something left out",
         [](SimRig& rig) {
             rig.files.files["/in/logo.ild"] = exportIlda({"01C8C8"}, "logo", 5) + "junk";
             rig.dialogs.queueOpen("/in/logo.ild");
             rig.form().ImportILDA1.click();
         },
         "/in/logo.ild (imported)"},
    };
    for (const Made& m : made)
        for (const bool edit : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (edit ? ", edited" : ", as made"));
            SimRig rig;
            rig.app->windowAsks = true;
            rig.files.files["/shows/other.mot"] = joinLines(SimRig::showLines({"01C8C8"}));
            rig.files.files["/shows/test.mot"] = joinLines(SimRig::showLines({"020A0A"}));
            m.open(rig);
            ASSERT_EQ(rig.doc().origin(), m.title);
            // Aiming with it: Start and Stop change nothing of the show.
            rig.startAndStopAfter(100);
            EXPECT_EQ(rig.doc().edited(), false);
            if (edit) {
                drawAPoint(rig);
                ASSERT_TRUE(rig.doc().edited());
                rig.dialogs.queueAnswer(Answer::No);
            }
            const size_t messagesBefore = rig.dialogs.messages.size();
            rig.form().FileListBox1.setFolder("/shows");
            rig.form().FileListBox1.setItemIndex(0);
            rig.form().FileListBox1.click();
            EXPECT_EQ(rig.doc().line(21), "01C8C8");  // the show clicked is loaded
            const std::vector<std::string> asked(
                rig.dialogs.messages.begin() + static_cast<std::ptrdiff_t>(messagesBefore),
                rig.dialogs.messages.end());
            if (edit) {
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0],
                          "The show has changes that are not saved.\r\n\r\nSave them first?");
            } else {
                EXPECT_TRUE(asked.empty()) << asked.front();
            }
            // Nothing of a show as made is kept as a recovery copy either.
            EXPECT_EQ(rig.files.files.count(recovery(rig)), 0u);
        }
}
