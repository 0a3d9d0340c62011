// The File menu's ILDA commands on the simulated program: import as a new unsaved show with the
// controls' values in its header, progress and cancel, refusal of a bad file, export in both
// formats, and the scanner test pattern.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "show/Ilda.h"
#include "show/PointRecord.h"
#include "show/TestPattern.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
std::string rec(int c, int x, int y) { return encodeRecord(c, x, y); }
const std::vector<std::string> kPictures = {rec(1, 10, 20) + rec(2, 30, 40) + rec(12, 250, 5),
                                            rec(8, 128, 128)};
}  // namespace

TEST(IldaCommands, ImportMakesANewShowWithTheControlsValues) {
    SimRig rig;
    rig.files.files["/in/logo.ild"] = exportIlda(kPictures, "logo", 5);
    rig.form().sb2.setPosition(321);
    rig.dialogs.queueOpen("/in/logo.ild");
    rig.form().ImportILDA1.click();
    EXPECT_TRUE(rig.dialogs.messages.empty());
    EXPECT_EQ(rig.doc().count(), 150);
    EXPECT_EQ(rig.doc().picture(1), kPictures[0]);
    EXPECT_EQ(rig.doc().picture(2), kPictures[1]);
    EXPECT_EQ(rig.doc().picture(3), "");
    EXPECT_EQ(rig.doc().line(0), "321");
    EXPECT_EQ(rig.doc().line(2), "3");  // the points of picture 1
    EXPECT_GT(rig.dialogs.progressReports, 0);
    EXPECT_NE(std::find(rig.canvas.calls.begin(), rig.canvas.calls.end(), "line 30 40"),
              rig.canvas.calls.end());
    EXPECT_TRUE(rig.files.files.count("/in/logo.mot") == 0);  // unsaved until the operator saves it
}

TEST(IldaCommands, ACancelledOrRefusedImportKeepsTheShow) {
    struct Case {
        const char* name;
        std::string bytes;
        bool cancel;
        std::string message;  // the start of the message, or empty
    };
    std::string bad = exportIlda(kPictures, "logo", 5);
    bad[7] = 9;  // an unknown format code in the first header
    const Case cases[] = {
        {"cancelled", exportIlda(kPictures, "logo", 5), true, ""},
        {"unknown format", bad, false, "/in/logo.ild: byte offset 0"},
        {"no frame", std::string("ILDA\0\0\0\5", 8) + std::string(24, '\0'), false,
         "/in/logo.ild: byte offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        rig.loadShow({rec(2, 1, 1)});
        rig.files.files["/in/logo.ild"] = c.bytes;
        if (c.cancel) rig.dialogs.cancelProgressAt = 0;
        rig.dialogs.queueOpen("/in/logo.ild");
        rig.app->guarded([&] { rig.form().ImportILDA1.click(); });
        EXPECT_EQ(rig.doc().picture(1), rec(2, 1, 1));
        if (c.message.empty()) {
            EXPECT_TRUE(rig.dialogs.messages.empty());
        } else {
            ASSERT_EQ(rig.dialogs.messages.size(), 1u);
            EXPECT_EQ(rig.dialogs.messages[0].rfind(c.message, 0), 0u) << rig.dialogs.messages[0];
        }
    }
}

TEST(IldaCommands, ImportWarnsOnceAboutWhatItLeftOut) {
    SimRig rig;
    rig.files.files["/in/long.ild"] =
        exportIlda(std::vector<std::string>(103, rec(2, 5, 5)), "long", 5);
    rig.dialogs.queueOpen("/in/long.ild");
    rig.form().ImportILDA1.click();
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    EXPECT_NE(rig.dialogs.messages[0].find("3"), std::string::npos);
    EXPECT_EQ(rig.doc().picture(100), rec(2, 5, 5));
}

TEST(IldaCommands, ExportWritesThePlayedPicturesInEitherFormat) {
    for (int format : {5, 1}) {
        SCOPED_TRACE(format);
        SimRig rig;
        rig.loadShow({kPictures[0], kPictures[1], "", rec(2, 9, 9)});  // picture 4 is never played
        rig.dialogs.queueSave("/out/show.ild");
        if (format == 5)
            rig.form().ExportILDA1.click();
        else
            rig.form().ExportILDAIndexed1.click();
        ASSERT_TRUE(rig.files.files.count("/out/show.ild"));
        const std::string& bytes = rig.files.files.at("/out/show.ild");
        EXPECT_EQ(bytes, exportIlda({kPictures[0], kPictures[1]}, "show", format));
        const IldaImport back = importIlda(bytes, "show.ild");
        if (format == 5) {
            EXPECT_EQ(back.pictures, (std::vector<std::string>{kPictures[0], kPictures[1]}));
        }
    }
}

TEST(IldaCommands, TheScannerTestPatternOpensAsANewShow) {
    SimRig rig;
    rig.loadShow({rec(2, 1, 1), rec(2, 2, 2)});
    rig.form().ScannerTestPattern1.click();
    EXPECT_EQ(rig.doc().picture(1), testPatternPicture());
    EXPECT_EQ(rig.doc().picture(2), "");
    EXPECT_EQ(rig.state().running, 0);
}
