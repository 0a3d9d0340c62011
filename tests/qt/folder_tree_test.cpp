// The folder list of the main window: a tree of the file system opened down to the show folder,
// the operator's choice in it reaching the file list, and "Back".
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include "SimRig.h"
#include "frontend/MainWindow.h"
#include "platform/RasterCanvas.h"
#include "show/TextLines.h"

using namespace lumivex;

namespace {

// The folders and shows the window finds when it opens.
bool seed(test::SimRig& rig) {
    for (const char* f : {"/", "/music", "/shows", "/shows/old", "/shows/new"})
        rig.files.folders.insert(f);
    rig.files.files["/shows/old/a.mot"] = "";
    rig.files.files["/shows/b.mot"] = "";
    return true;
}

struct TreeRig {
    test::SimRig rig;
    bool seeded = seed(rig);
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [this](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    QTreeWidget* tree = window.findChild<QTreeWidget*>("dlb1");
    // The labels of an item's children, in order.
    static QStringList children(const QTreeWidgetItem* item) {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
        return out;
    }
    QPushButton* back() {
        for (auto* b : window.findChildren<QPushButton*>())
            if (b->text() == "Back") return b;
        return nullptr;
    }
};

}  // namespace

TEST(FolderTree, OpensDownToTheShowFolderAndTheOperatorsChoiceListsItsShows) {
    TreeRig r;
    ASSERT_NE(r.tree, nullptr);
    TForm1& f = r.rig.form();
    f.dlb1.setDirectory("/shows");
    f.dlb1.forgetPrevious();

    // The root, opened, with the show folder chosen and its own folders beneath it.
    ASSERT_EQ(r.tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = r.tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "/");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(TreeRig::children(root), (QStringList{"music", "shows"}));
    ASSERT_NE(r.tree->currentItem(), nullptr);
    EXPECT_EQ(r.tree->currentItem()->text(0), "shows");
    EXPECT_EQ(TreeRig::children(r.tree->currentItem()), (QStringList{"new", "old"}));
    ASSERT_NE(r.back(), nullptr);
    EXPECT_FALSE(r.back()->isEnabled());

    // The operator picks "old": the file list shows its shows.
    QTreeWidgetItem* old = r.tree->currentItem()->child(1);
    r.tree->setCurrentItem(old);
    EXPECT_EQ(f.dlb1.directory(), "/shows/old");
    EXPECT_EQ(f.FileListBox1.items(), (std::vector<std::string>{"a.mot"}));

    // Back returns, and the tree follows the model.
    ASSERT_TRUE(r.back()->isEnabled());
    r.back()->click();
    EXPECT_EQ(f.dlb1.directory(), "/shows");
    EXPECT_EQ(r.tree->currentItem()->text(0), "shows");
    EXPECT_EQ(f.FileListBox1.items(), (std::vector<std::string>{"b.mot"}));

    // A folder chosen from code (Load of a song) is opened and chosen in the tree.
    f.dlb1.setDirectory("/music");
    EXPECT_EQ(r.tree->currentItem()->text(0), "music");
    EXPECT_EQ(r.tree->currentItem()->parent(), root);
}
