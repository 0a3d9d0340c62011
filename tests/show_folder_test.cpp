// The show folder: the folder list dlb1 beside the file list, coupled to it, remembered in the
// settings file, moved by Load of a song and brought back by "Back".
#include <gtest/gtest.h>

#include <map>

#include "SimRig.h"
#include "show/TextLines.h"

using namespace lumivex;
using namespace lumivex::test;

TEST(FolderList, ShowsTheWayDownAndTheFoldersInsideChoosesForTheFileListAndGoesBack) {
    std::map<std::string, std::vector<std::string>> folders{
        {"/", {"a", "m"}}, {"/a", {"b"}}, {"/a/b", {"c", "d"}}};
    std::map<std::string, std::vector<std::string>> shows{{"/a/b", {"x.mot", "y.mot"}}, {"/", {}}};
    FileList files("FileListBox1", "*.mot");
    files.setLister([&](const std::string& f) { return shows[f]; });
    FolderList list("dlb1");
    list.setLister([&](const std::string& f) { return folders[f]; });
    list.coupleFileList(files);
    int changes = 0;
    list.onChange = [&] { ++changes; };

    list.setDirectory("/a/b/");
    EXPECT_EQ(list.directory(), "/a/b");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(files.folder(), "/a/b");
    EXPECT_EQ(files.items(), (std::vector<std::string>{"x.mot", "y.mot"}));
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"/", "/a", "/a/b", "/a/b/c", "/a/b/d"}));
    EXPECT_EQ(list.itemIndex(), 2);
    EXPECT_EQ(list.scriptValue(), "/a/b");

    // The same folder again runs no handler, but shows a file made meanwhile.
    shows["/a/b"].push_back("z.mot");
    list.setDirectory("/a/b");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(files.count(), 3);

    // The script console chooses an entry by its number; a number past the list does nothing.
    EXPECT_EQ(list.refuseScriptValue(-1),
              std::optional<std::string>("dlb1 takes the number of an entry of its list, from 0"));
    EXPECT_EQ(list.refuseScriptValue(4), std::nullopt);
    list.scriptSet(4);
    EXPECT_EQ(list.directory(), "/a/b/d");
    list.scriptSet(99);
    EXPECT_EQ(list.directory(), "/a/b/d");
    list.scriptSet(0);
    EXPECT_EQ(list.directory(), "/");
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"/", "/a", "/m"}));
    EXPECT_EQ(files.count(), 0);

    // Back returns to the folder before the last change, and back again.
    EXPECT_EQ(list.previous(), "/a/b/d");
    list.back();
    EXPECT_EQ(list.directory(), "/a/b/d");
    list.back();
    EXPECT_EQ(list.directory(), "/");
    list.forgetPrevious();
    list.back();
    EXPECT_EQ(list.directory(), "/");
}

namespace {
// A rig started with a settings file whose show folder is /shows, beside /music with a song.
struct FolderRig {
    SimRig rig{false};
    explicit FolderRig(const std::string& folder = "/shows") {
        rig.player =
            SimMediaPlayer{[this] { return rig.clock.nowMs(); },
                           [](const std::string&) { return std::optional<int64_t>(60000); }};
        for (const char* f : {"/", "/shows", "/shows/old", "/music", "/home"})
            rig.files.folders.insert(f);
        rig.files.files["/shows/a.mot"] = joinLines(SimRig::showLines({"020A0A"}));
        rig.files.files["/shows/b.mot"] = joinLines(SimRig::showLines({"021414"}));
        rig.files.files["/music/beside.mot"] = joinLines(SimRig::showLines({"021E1E"}));
        std::vector<std::string> settings(70, " ");
        settings[1] = "956";
        settings[5] = "c";
        settings[7] = folder;
        rig.files.files["/work/3.1.dat"] = joinLines(settings);
        rig.app->startUp();
    }
    TForm1& f() { return rig.form(); }
    std::string savedFolder() {
        rig.dialogs.queueAnswer(Answer::Yes);
        f().SaveSettings1.click();
        return splitLines(rig.files.files.at("/work/3.1.dat"))[7];
    }
};
}  // namespace

TEST(ShowFolder, TheSettingsFileChoosesItAndSaveSettingsRemembersTheFolderList) {
    FolderRig r;
    EXPECT_EQ(r.f().dlb1.directory(), "/shows");
    EXPECT_EQ(r.f().FileListBox1.items(), (std::vector<std::string>{"a.mot", "b.mot"}));
    EXPECT_FALSE(r.f().dlb1Back.enabled());  // start-up's own choices are no place to go back to
    EXPECT_EQ(r.f().dlb1.entries(), (std::vector<std::string>{"/", "/shows", "/shows/old"}));

    // The operator's choice in the folder list is what Save Settings writes and the next start
    // shows.
    r.f().dlb1.setDirectory("/music");
    EXPECT_EQ(r.f().FileListBox1.items(), (std::vector<std::string>{"beside.mot"}));
    EXPECT_EQ(r.savedFolder(), "/music");
    FolderRig next("/music");
    EXPECT_EQ(next.f().dlb1.directory(), "/music");

    // The drive box points the folder list at the drive's root.
    r.f().DriveComboBox1.setItemIndex(1);
    EXPECT_EQ(r.f().dlb1.directory(), "/home");
    EXPECT_EQ(r.f().FileListBox1.folder(), "/home");
}

TEST(ShowFolder, AfterLoadOfASongMovedItBackReturnsToTheShowFolder) {
    FolderRig r;
    r.rig.dialogs.queueOpen("/music/song.mp3");
    r.f().Button9.click();
    EXPECT_EQ(r.f().dlb1.directory(), "/music");
    EXPECT_EQ(r.f().FileListBox1.items(), (std::vector<std::string>{"beside.mot"}));
    ASSERT_TRUE(r.f().dlb1Back.enabled());
    r.f().dlb1Back.click();
    EXPECT_EQ(r.f().dlb1.directory(), "/shows");
    EXPECT_EQ(r.f().FileListBox1.items(), (std::vector<std::string>{"a.mot", "b.mot"}));
    EXPECT_EQ(r.savedFolder(), "/shows");
    // A show of the folder loads from it.
    r.f().FileListBox1.setItemIndex(1);
    r.f().FileListBox1.click();
    EXPECT_EQ(r.rig.app->doc.line(21), "021414");
}

TEST(ShowFolder, AFolderWhoseNameTheSettingsFileCannotKeepIsNotRemembered) {
    FolderRig r;
    r.rig.dialogs.messages.clear();  // start-up's word on the lines this file leaves blank
    r.rig.files.folders.insert("/shows/two\nlines");
    r.f().dlb1.setDirectory("/shows/two\nlines");
    EXPECT_EQ(r.savedFolder(), "/shows");  // the line keeps what it held; no line moves
    ASSERT_FALSE(r.rig.dialogs.messages.empty());
    EXPECT_NE(r.rig.dialogs.messages.front().find("is not remembered"), std::string::npos);
    EXPECT_EQ(splitLines(r.rig.files.files.at("/work/3.1.dat")).size(), 70u);
}
