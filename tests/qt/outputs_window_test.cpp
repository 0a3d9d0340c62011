// The "Outputs" window on the simulated program with virtual outputs: what its fields add, rename,
// disable and remove reaches the outputs that play and the outputs file at once; a converter
// name or output name that will not do, or a file that cannot be written, adds nothing and says
// why; the zone and colour dialogs act on the selected output and are kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "SimRig.h"
#include "app/OutputsFile.h"
#include "app/OutputsSetup.h"
#include "app/ZoneSettings.h"
#include "frontend/ColourCalibrationDialog.h"
#include "frontend/MainWindow.h"
#include "frontend/OutputsWindow.h"
#include "frontend/ProjectionZoneDialog.h"
#include "output/Output.h"
#include "platform/RasterCanvas.h"
#include "platform/linux/PosixNetTransport.h"
#include "show/PointRecord.h"

using namespace lumivex;

namespace {

struct Rig {
    test::SimRig rig;
    PosixNetTransport transport;
    OutputsSetup setup{*rig.app, transport, false, nullptr};
    OutputsWindow window{*rig.app, setup, nullptr,
                         [this](const std::function<void()>& fn) { rig.app->guarded(fn); }};

    template <class W>
    W* field(const char* name) {
        auto* w = window.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    Converters& converters() { return rig.app->converters; }
    const std::string& start() { return rig.app->settings.startDirectory(); }
    std::vector<OutputSettings> kept() { return readOutputs(rig.files, start()).outputs; }
    std::vector<std::string> playing() {
        std::vector<std::string> names;
        for (const auto& o : converters().outputs()) names.push_back(o->name());
        return names;
    }
    // Types a name and a converter and presses Add.
    void add(const std::string& name, const std::string& device) {
        field<QLineEdit>("newName")->setText(QString::fromStdString(name));
        field<QComboBox>("newDevice")->setEditText(QString::fromStdString(device));
        field<QPushButton>("add")->click();
    }
    // The texts of the list's row for the output.
    std::vector<std::string> row(const std::string& name) {
        auto* list = field<QTableWidget>("outputsList");
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text().toStdString() == name) {
                std::vector<std::string> texts;
                for (int c = 0; c < list->columnCount(); ++c)
                    texts.push_back(list->item(r, c)->text().toStdString());
                return texts;
            }
        return {};
    }
};

}  // namespace

TEST(OutputsWindow, AnOutputAddedThroughItsFieldsPlaysIsListedAndReadsBackFromTheFile) {
    Rig r;
    r.add("Stage left", "virtual:left");
    // Chosen from the offers rather than typed: the offer's description is not the device.
    auto* device = r.field<QComboBox>("newDevice");
    const int virtualOffer = device->findText("virtual", Qt::MatchStartsWith);
    ASSERT_GE(virtualOffer, 0);
    r.field<QLineEdit>("newName")->setText("Stage right");
    device->setCurrentIndex(virtualOffer);
    r.field<QPushButton>("add")->click();

    EXPECT_EQ(r.window.errorText(), "");
    ASSERT_EQ(r.playing(), (std::vector<std::string>{"Stage left", "Stage right"}));
    const Output* left = r.converters().output("Stage left");
    EXPECT_EQ(left->settings().device, "virtual:left");
    EXPECT_TRUE(left->enabled());
    EXPECT_EQ(r.converters().output("Stage right")->settings().device, "virtual");
    // The file holds what plays.
    std::vector<OutputSettings> playing;
    for (const auto& o : r.converters().outputs()) playing.push_back(o->settings());
    EXPECT_EQ(r.kept(), playing);
    EXPECT_EQ(r.row("Stage left"),
              (std::vector<std::string>{"Stage left", "virtual:left", "Connecting", "0"}));
    // While the show plays the list follows the state and the rate.
    r.rig.loadShow({encodeRecord(2, 60, 60) + encodeRecord(4, 190, 60)}, 100, 0);
    std::vector<std::string> whilePlaying;
    r.rig.after(200, [&r, &whilePlaying] {
        r.window.refresh();
        whilePlaying = r.row("Stage left");
    });
    r.rig.startAndStopAfter(400);
    EXPECT_EQ(whilePlaying,
              (std::vector<std::string>{"Stage left", "virtual:left", "Playing", "1000"}));
    r.window.refresh();
    EXPECT_EQ(r.row("Stage left")[3], "0");
    // The name field is cleared for the next one; the new output is the one selected.
    EXPECT_EQ(r.field<QLineEdit>("newName")->text(), "");
    EXPECT_EQ(r.window.selectedName(), "Stage right");
}

TEST(OutputsWindow, WhatWillNotDoAddsNothingAndSaysWhy) {
    struct Case {
        const char* what;
        std::string name, device;
        const char* says;  // a part of the error shown
    };
    const Case cases[] = {
        {"a converter that does not parse", "Beam", "nonsense:1", "nonsense"},
        {"no converter", "Beam", "", ""},
        {"no name", "", "virtual", ""},
        {"a name with a blank before it", " Beam", "virtual", ""},
        {"a name taken", "Kept", "virtual:two", "Kept already"},
        {"a converter another output has", "Beam", "virtual:one", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.add("Kept", "virtual:one");
        ASSERT_EQ(r.playing(), std::vector<std::string>{"Kept"});
        const auto before = r.rig.files.files;
        r.add(c.name, c.device);
        EXPECT_EQ(r.playing(), std::vector<std::string>{"Kept"});
        EXPECT_EQ(r.rig.files.files, before);
        EXPECT_NE(r.window.errorText(), "");
        EXPECT_TRUE(r.window.errorText().contains(c.says)) << r.window.errorText().toStdString();
        EXPECT_TRUE(r.window.findChild<QLabel*>("error")->isVisibleTo(&r.window));
        // The next change that succeeds clears it.
        r.add("Good", "virtual:good");
        EXPECT_EQ(r.window.errorText(), "");
    }
}

TEST(OutputsWindow, AFileThatCannotBeWrittenAddsNothingAndIsToldInTheWindow) {
    Rig r;
    r.rig.files.readOnly.insert(outputsPath(r.start()));
    r.add("Beam", "virtual");
    EXPECT_TRUE(r.playing().empty());
    EXPECT_TRUE(r.window.errorText().contains("Permission denied"))
        << r.window.errorText().toStdString();
}

TEST(OutputsWindow, RenameDisableAndRemoveActOnTheOutputsThatPlayAndOnTheFile) {
    Rig r;
    r.add("A", "virtual:a");
    r.add("B", "virtual:b");
    // A colour calibration of its own, to be carried over by the rename.
    ColourCalibration c;
    c.powerLimit = 40;
    OutputSettings a = r.converters().output("A")->settings();
    a.colour = c;
    r.converters().output("A")->setSettings(a);
    ZoneSettings z;
    z.sizeX = 70;
    r.converters().setZone(r.converters().output("A")->zoneKey(), z);

    r.window.select("A");
    r.field<QLineEdit>("renameTo")->setText("C");
    r.field<QPushButton>("rename")->click();
    EXPECT_EQ(r.window.errorText(), "");
    EXPECT_EQ(r.playing(), (std::vector<std::string>{"B", "C"}));
    const Output* renamed = r.converters().output("C");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->settings().device, "virtual:a");
    EXPECT_EQ(renamed->settings().colour, c);
    EXPECT_EQ(r.converters().zone(renamed->zoneKey()), z);
    ASSERT_EQ(r.kept().size(), 2u);
    EXPECT_EQ(r.kept()[0].name, "C");
    EXPECT_EQ(r.kept()[0].device, "virtual:a");
    EXPECT_EQ(r.window.selectedName(), "C");

    // A rename to a name taken changes nothing.
    r.field<QLineEdit>("renameTo")->setText("B");
    r.field<QPushButton>("rename")->click();
    EXPECT_NE(r.window.errorText(), "");
    EXPECT_EQ(r.playing(), (std::vector<std::string>{"B", "C"}));

    r.window.select("B");
    auto* enabled = r.field<QCheckBox>("enabled");
    EXPECT_TRUE(enabled->isChecked());
    enabled->click();
    EXPECT_FALSE(r.converters().output("B")->enabled());
    EXPECT_EQ(r.row("B")[2], "Disabled");
    EXPECT_FALSE(r.kept()[1].enabled);
    enabled->click();
    EXPECT_TRUE(r.converters().output("B")->enabled());
    EXPECT_TRUE(r.kept()[1].enabled);

    r.field<QPushButton>("remove")->click();
    EXPECT_EQ(r.playing(), std::vector<std::string>{"C"});
    ASSERT_EQ(r.kept().size(), 1u);
    EXPECT_EQ(r.kept()[0].name, "C");
    EXPECT_TRUE(r.row("B").empty());
}

TEST(OutputsWindow, AnOutputForThisRunOnlyStaysOutOfTheFile) {
    Rig r;
    OutputSettings s;
    s.name = s.device = "virtual:run";
    std::string why;
    ASSERT_TRUE(r.setup.add(s, why)) << why;
    r.add("Kept", "virtual:kept");
    r.window.select("virtual:run");
    r.field<QCheckBox>("enabled")->click();
    EXPECT_FALSE(r.converters().output("virtual:run")->enabled());
    ASSERT_EQ(r.kept().size(), 1u);
    EXPECT_EQ(r.kept()[0].name, "Kept");
}

TEST(OutputsWindow, ZoneAndColourActOnTheSelectedOutputAtOnceAndOkKeepsThem) {
    Rig r;
    r.add("A", "virtual:a");
    r.add("B", "virtual:b");
    r.window.select("B");
    const std::string key = r.converters().output("B")->zoneKey();

    r.field<QPushButton>("colour")->click();
    ColourCalibrationDialog* colour = r.window.colourDialog();
    ASSERT_NE(colour, nullptr);
    colour->findChild<QSpinBox*>("powerLimit")->setValue(30);
    EXPECT_EQ(r.converters().output("B")->settings().colour.powerLimit, 30);  // live
    EXPECT_EQ(r.converters().output("A")->settings().colour.powerLimit, 100);
    EXPECT_EQ(r.kept()[1].colour.powerLimit, 100);  // not kept before OK
    colour->accept();
    EXPECT_EQ(r.kept()[1].colour.powerLimit, 30);
    EXPECT_EQ(r.kept()[0].colour.powerLimit, 100);

    r.field<QPushButton>("zone")->click();
    ProjectionZoneDialog* zone = r.window.zoneDialog();
    ASSERT_NE(zone, nullptr);
    zone->findChild<QSpinBox*>("sizeX")->setValue(55);
    EXPECT_EQ(r.converters().zone(key).sizeX, 55);  // live
    EXPECT_EQ(r.converters().zone(r.converters().output("A")->zoneKey()).sizeX, 100);
    zone->accept();
    const ZoneFile zones = readZones(r.rig.files, r.start());
    ASSERT_EQ(zones.zones.count(key), 1u);
    EXPECT_EQ(zones.zones.at(key).sizeX, 55);
}

TEST(OutputsWindow, ThePortMenuOpensItModelessWhileTheShowPlaysOn) {
    test::SimRig rig;
    RasterCanvas canvas{258, 258};
    PosixNetTransport transport;
    OutputsSetup setup{*rig.app, transport, false, nullptr};
    rig.app->outputs = &setup;
    MainWindow window(*rig.app, canvas,
                      [&rig](const std::function<void()>& fn) { rig.app->guarded(fn); });
    window.show();
    QAction* item = nullptr;
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == "Outputs...") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();  // returns: nothing waits for the window to close
    auto* outputs = window.findChild<OutputsWindow*>("outputsWindow");
    ASSERT_NE(outputs, nullptr);
    EXPECT_TRUE(outputs->isVisible());
    EXPECT_FALSE(outputs->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Opened again, it is the same window.
    item->trigger();
    EXPECT_EQ(window.findChildren<OutputsWindow*>().size(), 1);
}

TEST(OutputsWindow, AloneAndIdentifyActOnTheSelectedOutput) {
    Rig r;
    r.add("A", "virtual:a");
    r.add("B", "virtual:b");
    r.window.select("B");
    auto* alone = r.field<QCheckBox>("alone");
    alone->setChecked(true);
    EXPECT_EQ(r.converters().soloOutput(), r.converters().output("B"));
    // Another output selected shows that it is not the one alone; the box follows the selection.
    r.window.select("A");
    EXPECT_FALSE(alone->isChecked());
    r.window.select("B");
    EXPECT_TRUE(alone->isChecked());
    alone->setChecked(false);
    EXPECT_EQ(r.converters().soloOutput(), nullptr);
    // Identify flashes the selected output's border: the next pass carries it.
    r.window.select("A");
    r.field<QPushButton>("identify")->click();
    std::vector<std::size_t> sizes;
    r.setup.onVirtualFrame = [&](const std::string& name, const std::vector<NetPoint>& f,
                                 std::uint32_t) {
        if (name == "A") sizes.push_back(f.size());
    };
    r.rig.loadShow({encodeRecord(2, 60, 60) + encodeRecord(4, 190, 60)}, 100, 0);
    r.rig.startAndStopAfter(300);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), 2u + 65u);
}
