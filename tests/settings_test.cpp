// The settings file: start-up with and without it, and Save Settings.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "app/Shell.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {
// A rig whose start directory holds the given settings file (none when empty).
struct StartRig {
    SimRig rig{false};
    explicit StartRig(const std::string& settings, bool help = false) {
        // These two folders exist for the directory line of the settings, "/" being its default.
        // Any other folder, such as /gone, is missing, which the test of bad lines relies on.
        rig.files.folders.insert("/shows");
        rig.files.folders.insert("/");
        if (!settings.empty()) rig.files.files["/work/3.1.dat"] = settings;
        if (help) rig.files.files["/work/hilfe.html"] = "<html/>";
        // Start-up comes last because it reads the files placed above; a file added later would go
        // unnoticed.
        rig.app->startUp();
    }
};

std::vector<std::string> savedFile(SimRig& rig) {
    // The answer has to be queued before the click, as saving asks first and writes nothing unless
    // told yes. Should the file be missing afterwards, at() throws instead of returning an empty
    // list.
    rig.dialogs.queueAnswer(Answer::Yes);
    rig.form().SaveSettings1.click();
    return splitLines(rig.files.files.at("/work/3.1.dat"));
}
}  // namespace

// Two starts are compared: one without a file, then one with the file the first has saved. Some
// results differ on purpose, since the help entry and the serial port come alive only in the
// second.
TEST(Settings, WithoutAFileTheDefaultsApplyAndSaveWritesSeventyLines) {
    StartRig s("", true);
    SimRig& rig = s.rig;
    EXPECT_EQ(rig.state().portBase, 956);
    EXPECT_EQ(rig.form().Panel8.caption(), "Port= 956");
    EXPECT_EQ(rig.form().sb16.position(), 80);
    EXPECT_EQ(rig.form().pg2.activePage(), 0);
    EXPECT_FALSE(rig.form().Hilfe2.enabled());  // even with hilfe.html present
    EXPECT_FALSE(rig.serial.isOpen());
    EXPECT_EQ(rig.form().bs1.caption(), "1");
    EXPECT_TRUE(rig.dialogs.messages.empty());

    rig.form().pg2.operatorSelect(2);  // the "Live" tab
    const auto lines = savedFile(rig);
    EXPECT_EQ(rig.dialogs.messages.back(), "Save Settings to\r\n\r\n/work/3.1.dat\r\n");
    ASSERT_EQ(lines.size(), 70u);
    // Labels stand at even indexes and their values at the odd ones after them. A line is known by
    // its position, not its label, as "Invert X" and "Key Previev" each occur twice. The tab is
    // saved counting from 1: page 2, selected above, becomes "3" at index 37.
    const std::vector<std::string> head{
        "LPT Adress", "956", "M-Delay",       "0", "Drive",        "c",  "Directory",    "/",
        "P-Delay",    "150", "Blank-Delay",   "7", "V Hor",        "1",  "V Vert",       "1",
        "V Rot",      "1",   "Multiplikator", "0", "Gain",         "80", "Invert X",     "0",
        "Invert Y",   "0",   "Invert X",      "0", "Comport",      "1",  "Invert blank", "0",
        "Switch PCB", "0",   "Key Previev",   "0", "Active3 Page", "3",  "Key Previev",  "0"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 40), head);
    // Fifteen lines count up from 6 to 20: index 40 gives 40 - 34 = 6 and index 54 gives 20.
    for (int k = 40; k <= 54; ++k) EXPECT_EQ(lines[static_cast<size_t>(k)], std::to_string(k - 34));
    EXPECT_EQ(lines[55], "None");
    // The first start shows "1" on bs1, yet "BS 1" is saved, so the file does not simply repeat
    // the captions on the screen. Indexes 56 to 63 name bs1 to bs8, and index 55 names bs9.
    EXPECT_EQ(lines[56], "BS 1");
    EXPECT_EQ(lines[63], "BS 8");
    for (int k = 64; k < 70; ++k) EXPECT_EQ(lines[static_cast<size_t>(k)], " ");

    // A restart with that file names the switches as the file does.
    StartRig again(rig.files.files.at("/work/3.1.dat"), true);
    EXPECT_EQ(again.rig.form().bs9.caption(), "None");
    EXPECT_EQ(again.rig.form().bs1.caption(), "BS 1");
    EXPECT_EQ(again.rig.form().bs8.caption(), "BS 8");
    EXPECT_EQ(again.rig.form().pg2.activePage(), 2);
    EXPECT_TRUE(again.rig.form().Hilfe2.enabled());
    EXPECT_TRUE(again.rig.serial.isOpen());
    EXPECT_EQ(again.rig.serial.responseTime, 300);
    EXPECT_EQ(again.rig.form().cb15.caption(), "Aktiv an Com 1");
    EXPECT_TRUE(again.rig.dialogs.messages.empty());
}

// The indexes count from 0 and pick the value lines of the alternating list, so lines[9] is the
// tenth line of the file.
TEST(Settings, ValuesOfAFileAreApplied) {
    auto lines = Settings::defaults();
    lines[1] = "888";
    lines[3] = "5";
    lines[19] = "7";  // applied after line 3: wins
    lines[9] = "200";
    lines[21] = "55";
    lines[23] = "1";
    lines[33] = "1x";
    lines[29] = "2";
    lines[7] = "/shows";
    StartRig s(joinLines(lines));
    SimRig& rig = s.rig;
    EXPECT_EQ(rig.state().portBase, 888);
    EXPECT_EQ(rig.form().Panel8.caption(), "Port:=888");
    EXPECT_EQ(rig.form().sb7.position(), 7);
    EXPECT_EQ(rig.form().Panel10.caption(), "7");
    EXPECT_EQ(rig.form().sb2.position(), 200);
    // The point rate is ten times the position of sb2: 200 gives 2000 here, and the default 150
    // gives 1500.
    EXPECT_EQ(rig.app->tick.pointRate, 2000);
    EXPECT_EQ(rig.form().sb16.position(), 55);
    EXPECT_TRUE(rig.form().cb9.checked());
    EXPECT_TRUE(rig.form().cb38.checked());
    EXPECT_EQ(rig.form().Panel53.caption(), "Enabled");
    EXPECT_EQ(rig.form().FileListBox1.folder(), "/shows");
    EXPECT_TRUE(rig.form().Com21.checked());
    EXPECT_EQ(rig.form().cb15.caption(), "Aktiv an Com 2");
    EXPECT_EQ(rig.serial.portNumber(), 2);
}

TEST(Settings, TabAndDriveLines) {
    // The stored tab counts from 1, so "2" opens page 1 and "4" page 3. An empty line also opens
    // page 1, whereas "5" falls back to page 0.
    const std::tuple<std::string, int> tabs[] = {{"2", 1}, {"", 1}, {"5", 0}, {"4", 3}, {"1", 0}};
    for (auto [text, page] : tabs) {
        auto lines = Settings::defaults();
        lines[37] = text;
        StartRig s(joinLines(lines));
        EXPECT_EQ(s.rig.form().pg2.activePage(), page) << '"' << text << '"';
    }
    // Drive letters are compared case-sensitively: "d" selects entry 1, but "D" ends up at 0 like
    // an unknown letter or an empty line.
    const std::tuple<std::string, int> drives[] = {{"d", 1}, {"e", 2}, {"D", 0}, {"x", 0}, {"", 0}};
    for (auto [text, index] : drives) {
        auto lines = Settings::defaults();
        lines[5] = text;
        StartRig s(joinLines(lines));
        EXPECT_EQ(s.rig.form().DriveComboBox1.itemIndex(), index) << '"' << text << '"';
    }
}

// Three faulty lines must be gathered into a single message, and each setting that could not be
// read keeps its default.
TEST(Settings, BadLinesAreReportedOnceAndStartUpCompletes) {
    auto lines = Settings::defaults();
    lines[9] = "fast";
    lines[1] = "";
    lines[7] = "/gone";
    // Indexes 0 to 29 remain, so the switch names from index 55 on are gone and bs1 gets an empty
    // caption instead of "BS 1".
    lines.resize(30);  // a short file: the captions read empty
    StartRig s(joinLines(lines));
    SimRig& rig = s.rig;
    ASSERT_EQ(rig.dialogs.messages.size(), 1u);
    const std::string& m = rig.dialogs.messages[0];
    EXPECT_NE(m.find("line 2: '' is not a valid integer value"), std::string::npos) << m;
    EXPECT_NE(m.find("line 10: 'fast' is not a valid integer value"), std::string::npos) << m;
    EXPECT_NE(m.find("/gone"), std::string::npos) << m;
    EXPECT_EQ(rig.form().sb2.position(), 150);
    EXPECT_EQ(rig.state().portBase, 956);
    EXPECT_EQ(rig.form().bs1.caption(), "");
    EXPECT_EQ(rig.app->tick.pointRate, 1500);  // calibration, the last step, ran
    // Saving extends the short list to its full length.
    EXPECT_EQ(savedFile(rig).size(), 70u);
}

TEST(Settings, UsbPortBaseRunsTheConverterCheck) {
    auto lines = Settings::defaults();
    lines[1] = "999";
    StartRig s(joinLines(lines));
    EXPECT_EQ(s.rig.form().Panel8.caption(), "USB EasyLase");
    EXPECT_EQ(s.rig.form().Panel8.colour(), colours::kFace);
}

TEST(Settings, SaveDeclinedWritesNothing) {
    StartRig s("");
    // No answer is queued, and that counts as declining. The rig starts without a settings file,
    // so its existence afterwards would prove a write.
    s.rig.form().SaveSettings1.click();
    EXPECT_FALSE(s.rig.files.exists("/work/3.1.dat"));
}

TEST(Shell, AboutShortcutsHelpAndMonitor) {
    SimRig rig;
    rig.form().About1.click();
    EXPECT_EQ(rig.dialogs.messages.back(),
              std::string("\r\nSpenden werden jederzeit angenommen..\r\nBei Fragen oder "
                          "Anregungen zur  \r\nErweiterung Mail an        \r\n") +
                  kContactMail + "  \r\n\n" + kContactWeb + "  " +
                  "\r\n\r\nLumivex 3.1\r\nLicence: GPL-3.0-or-later");
    rig.form().Shortcuts1.click();
    const std::string list = rig.dialogs.messages.back();
    const auto lines = splitLines(list);
    ASSERT_EQ(lines.size(), 15u);
    // The third line is one character shorter than the others; the exact widths are part of what
    // is checked.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), i == 2 ? 23u : 24u) << i;
    // The text must not end in a line break, which the count of split lines alone might not
    // reveal.
    EXPECT_NE(list.substr(list.size() - 2), "\r\n");
    rig.form().Hilfe2.press();
    EXPECT_EQ(rig.desktop.opened, (std::vector<std::string>{"/work/hilfe.html"}));
    rig.desktop.hasPowerControl = false;
    rig.form().Button29.click();
    EXPECT_EQ(rig.dialogs.messages.back(), "This desktop offers no power control for the display.");
    rig.form().cb35.click();
    EXPECT_TRUE(rig.desktop.keyPreview);
    rig.form().pg2.operatorSelect(1);
    EXPECT_EQ(rig.desktop.pageFocus, 0);
    rig.form().pg2.operatorSelect(2);
    EXPECT_EQ(rig.desktop.pageFocus, 1);
}

// The output writes to the base and to base + 2, as the ports 956 and 958 below show. Hence 65534
// is refused although it fits 16 bits itself: 65534 + 2 = 65536 lies past the last port, 65535.
TEST(Settings, APortBaseBeyondTheIoRangeIsRefused) {
    for (const char* base : {"2147483647", "65534", "-1"}) {
        SCOPED_TRACE(base);
        auto lines = Settings::defaults();
        lines[1] = base;
        StartRig s(joinLines(lines));
        EXPECT_EQ(s.rig.state().portBase, 956);
        // An assertion that stops the test, since the next check reads messages[0].
        ASSERT_FALSE(s.rig.dialogs.messages.empty());
        EXPECT_NE(s.rig.dialogs.messages[0].find(std::string("line 2: the port address ") + base +
                                                 " is not a parallel port address"),
                  std::string::npos)
            << s.rig.dialogs.messages[0];
        // The output plays on without a write beyond the I/O range.
        s.rig.loadShow({"020A0A"});
        s.rig.startAndStopAfter(5);
        for (const auto& w : s.rig.port.writes) EXPECT_TRUE(w.port == 956 || w.port == 958);
    }
}
