// The operator's guide in the real window: Help shows hilfe.html of the start directory in a
// window of the program's own (with "Open in browser" beside it), is enabled only when the guide
// lies there, the guide names the window's captions, and About gives the version and the licence.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimRig.h"
#include "app/Settings.h"
#include "app/Shell.h"
#include "frontend/HelpWindow.h"
#include "frontend/MainWindow.h"
#include "platform/RasterCanvas.h"

using namespace lumivex;

namespace {

// The guide as it ships in docs/.
std::string shippedGuide() {
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "docs" / "hilfe.html";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program started in /work (the rig's start directory) with a settings file, and with the
// guide there or not; its real window on the offscreen platform.
struct HelpRig {
    test::SimRig rig{false};
    RasterCanvas canvas{258, 258};
    std::unique_ptr<MainWindow> window;
    explicit HelpRig(bool guideThere) {
        rig.files.folders.insert("/");
        rig.files.files["/work/3.1.dat"] = joinLines(Settings::defaults());
        if (guideThere) rig.files.files["/work/hilfe.html"] = shippedGuide();
        rig.app->startUp();
        rig.dialogs.messages.clear();  // what start-up had to say (no serial port here)
        window = std::make_unique<MainWindow>(
            *rig.app, canvas, [this](const std::function<void()>& fn) { rig.app->guarded(fn); });
        window->show();
    }
    QAction* action(const QString& text) {
        for (QAction* a : window->menuBar()->findChildren<QAction*>())
            if (a->text() == text) return a;
        return nullptr;
    }
};

}  // namespace

TEST(Help, ShowsTheGuideOfTheStartDirectoryInAWindowOfItsOwn) {
    struct Case {
        const char* name;
        bool guideThere;
        bool desktopViewer;  // something on the desktop can open the file
    } cases[] = {
        {"guide there, a desktop with a viewer", true, true},
        {"guide there, a desktop without a browser", true, false},
        {"no guide in the start directory", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelpRig h(c.guideThere);
        h.rig.desktop.canOpenDocuments = c.desktopViewer;
        QAction* help = h.action("Hilfe");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->isEnabled(), c.guideThere);
        if (!c.guideThere) continue;
        help->trigger();
        // The guide is shown here, without asking the desktop.
        EXPECT_TRUE(h.rig.desktop.opened.empty());
        EXPECT_TRUE(h.rig.dialogs.messages.empty());
        HelpWindow* w = h.window->helpWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->path().toStdString(), "/work/hilfe.html");
        EXPECT_TRUE(w->browser()->toPlainText().contains("Beam safety"));
        EXPECT_TRUE(w->windowTitle().contains("Operator's guide"))
            << w->windowTitle().toStdString();
        // It fits a 1024 x 600 screen with its title bar, its buttons inside it.
        EXPECT_LE(w->frameGeometry().width(), 1024);
        EXPECT_LE(w->frameGeometry().height() + 40, 600);
        EXPECT_TRUE(w->rect().contains(QRect(w->openInBrowserButton()->mapTo(w, QPoint(0, 0)),
                                             w->openInBrowserButton()->size())));
        // "Open in browser" hands the file to the desktop, and says so when nothing took it.
        w->openInBrowserButton()->click();
        EXPECT_EQ(h.rig.desktop.opened, std::vector<std::string>{"/work/hilfe.html"});
        EXPECT_EQ(w->notice().isEmpty(), c.desktopViewer) << w->notice().toStdString();
        if (!c.desktopViewer) {
            EXPECT_TRUE(w->notice().contains("/work/hilfe.html"));
        }
        // Chosen again, the same window shows the guide again.
        help->trigger();
        EXPECT_EQ(h.window->helpWindow(), w);
    }
}

TEST(Help, AGuideGoneSinceStartUpIsToldClearly) {
    HelpRig h(true);
    h.rig.files.files.erase("/work/hilfe.html");
    QAction* help = h.action("Hilfe");
    ASSERT_NE(help, nullptr);
    help->trigger();
    EXPECT_EQ(h.window->helpWindow(), nullptr);
    ASSERT_EQ(h.rig.dialogs.messages.size(), 1u);
    const std::string& text = h.rig.dialogs.messages.back();
    EXPECT_NE(text.find("/work/hilfe.html is missing"), std::string::npos) << text;
    EXPECT_TRUE(h.rig.desktop.opened.empty());
}

TEST(Help, TheGuideNamesEveryCaptionOfTheWindow) {
    const std::string guide = shippedGuide();
    ASSERT_FALSE(guide.empty()) << "docs/hilfe.html is missing";
    for (const char* option :
         {"--script", "--simulate", "--trace", "--device etherdream:HOST[:PORT]",
          "--device idn:HOST[:PORT]", "--easylase", "GPL-3.0-or-later"})
        EXPECT_NE(guide.find(option), std::string::npos) << option;
    test::SimRig rig;
    const auto escaped = [](std::string s) {
        for (size_t i = 0; (i = s.find_first_of("<>", i)) != std::string::npos;)
            s.replace(i, 1, s[i] == '<' ? "&lt;" : "&gt;");
        return s;
    };
    for (const auto& [name, control] : rig.form().controls()) {
        std::string caption;
        if (auto* b = dynamic_cast<Button*>(control))
            caption = b->caption();
        else if (auto* c = dynamic_cast<CheckBox*>(control))
            caption = c->caption();
        else if (auto* r = dynamic_cast<RadioButton*>(control))
            caption = r->caption();
        // Trailing blanks belong to the caption's layout, not its words; separators name nothing.
        while (!caption.empty() && caption.back() == ' ') caption.pop_back();
        if (caption.empty() || caption.find("---") != std::string::npos) continue;
        EXPECT_NE(guide.find(escaped(caption)), std::string::npos)
            << name << " \"" << caption << "\"";
    }
}

TEST(Help, AboutGivesTheVersionAndTheLicence) {
    HelpRig h(true);
    QAction* about = h.action("About");
    ASSERT_NE(about, nullptr);
    about->trigger();
    ASSERT_FALSE(h.rig.dialogs.messages.empty());
    const std::string& text = h.rig.dialogs.messages.back();
    EXPECT_NE(text.find(std::string("Lumivex ") + kVersion), std::string::npos) << text;
    EXPECT_NE(text.find("GPL-3.0-or-later"), std::string::npos) << text;
    EXPECT_EQ(std::string(kVersion), "3.1");
}
