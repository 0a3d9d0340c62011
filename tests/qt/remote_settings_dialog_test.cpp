// "Remote control...": the dialog's fields reach the remote control and its listeners at once,
// are kept in their file beside the settings (read back as they were written), and a field that
// cannot be used is shown in the dialog and changes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>

#include "SimRig.h"
#include "frontend/MainWindow.h"
#include "frontend/RemoteSettingsDialog.h"
#include "platform/RasterCanvas.h"

using namespace lumivex;

namespace {

// Listeners that only note where they were opened.
struct NotedOsc : OscListener {
    std::vector<ListenAddress> opened;
    bool isOpen = false;
    bool open(const ListenAddress& w, std::string&) override {
        opened.push_back(w);
        return isOpen = true;
    }
    void close() override { isOpen = false; }
    void deliverQueued() override {}
    uint64_t dropped() const override { return 0; }
};
struct NotedDmx : DatagramListener {
    std::vector<ListenAddress> opened;
    std::vector<std::string> groups;
    bool isOpen = false;
    bool open(const ListenAddress& w, std::string&) override {
        opened.push_back(w);
        groups.push_back(group);
        return isOpen = true;
    }
    void close() override { isOpen = false; }
    void deliverQueued() override {}
    uint64_t dropped() const override { return 0; }
};

struct DialogRig {
    test::SimRig rig;
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [this](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    NotedOsc osc;
    NotedDmx dmx;
    DialogRig() { rig.app->remoteSetup.attach(&osc, &dmx); }
    ~DialogRig() { rig.app->remoteSetup.attach(nullptr, nullptr); }
    template <typename W>
    W* field(const char* name) {
        W* w = window.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

}  // namespace

TEST(RemoteSettingsDialog, AppliedAtOnceAndKeptBesideTheSettings) {
    DialogRig d;
    QAction* open = nullptr;
    for (QAction* a : d.window.menuBar()->findChildren<QAction*>())
        if (a->text() == "Remote control...") open = a;
    ASSERT_NE(open, nullptr);
    open->trigger();
    auto* dialog = d.field<RemoteSettingsDialog>("remoteSettings");
    ASSERT_TRUE(dialog->isVisible());

    d.field<QCheckBox>("remoteOsc")->setChecked(true);
    d.field<QSpinBox>("remoteOscPort")->setValue(9123);
    d.field<QCheckBox>("remoteTcpDrop")->setChecked(false);
    d.field<QCheckBox>("remoteDmx")->setChecked(true);
    d.field<QComboBox>("remoteProtocol")->setCurrentIndex(1);  // sACN
    d.field<QSpinBox>("remoteUniverse")->setValue(300);
    d.field<QSpinBox>("remoteAddress")->setValue(40);
    d.field<QSpinBox>("remoteLossMs")->setValue(3500);
    d.field<QCheckBox>("remoteLossBlackout")->setChecked(true);
    d.field<QLineEdit>("remoteListen")->setText("0.0.0.0");
    d.field<QLineEdit>("remoteAllow")->setText("10.0.0.7,192.168.1.20");
    d.field<QPushButton>("remoteApply")->click();

    const RemoteSettings& s = d.rig.app->remote.settings();
    EXPECT_EQ(s.oscPort, 9123);
    EXPECT_FALSE(s.blackoutOnTcpDrop);
    EXPECT_TRUE(s.dmx);
    EXPECT_EQ(s.protocol, DmxProtocol::Sacn);
    EXPECT_EQ(s.universe, 300);
    EXPECT_EQ(s.fixture.address, 40);
    EXPECT_EQ(s.fixture.lossMs, 3500);
    EXPECT_TRUE(s.blackoutOnLoss);
    EXPECT_EQ(s.listenHost, "0.0.0.0");
    EXPECT_EQ(s.allowedSenders, (std::vector<std::string>{"10.0.0.7", "192.168.1.20"}));
    // The listeners were opened again where the dialog says, sACN with its universe's group.
    ASSERT_EQ(d.osc.opened.size(), 1u);
    EXPECT_EQ(d.osc.opened[0].host, "0.0.0.0");
    EXPECT_EQ(d.osc.opened[0].port, 9123);
    ASSERT_EQ(d.dmx.opened.size(), 1u);
    EXPECT_EQ(d.dmx.opened[0].port, kSacnPort);
    EXPECT_EQ(d.dmx.groups[0], "239.255.1.44");
    EXPECT_EQ(d.field<QLabel>("remoteProblem")->text(), "");

    // Kept in its own file, which reads back as the same settings.
    const std::string file = d.rig.app->settings.startDirectory() + "/" + RemoteSetup::kFileName;
    const std::string text = d.rig.files.readFile(file);
    EXPECT_EQ(text,
              "osc 9123\nosc-tcp-drop hold\ndmx sacn:300:40\ndmx-loss 3500:blackout\n"
              "listen 0.0.0.0\nallow 10.0.0.7,192.168.1.20\n");
    RemoteSettings back;
    EXPECT_TRUE(RemoteSetup::read(text, back).empty());
    EXPECT_EQ(RemoteSetup::text(back), text);

    // Turning both off closes the listeners; Art-Net listens on its port without a group.
    d.field<QCheckBox>("remoteOsc")->setChecked(false);
    d.field<QComboBox>("remoteProtocol")->setCurrentIndex(0);
    d.field<QSpinBox>("remoteUniverse")->setValue(3);
    d.field<QPushButton>("remoteApply")->click();
    EXPECT_FALSE(d.osc.isOpen);
    EXPECT_EQ(d.rig.app->remote.settings().oscPort, 0);
    ASSERT_EQ(d.dmx.opened.size(), 2u);
    EXPECT_EQ(d.dmx.opened[1].port, kArtNetPort);
    EXPECT_EQ(d.dmx.groups[1], "");
    d.field<QCheckBox>("remoteDmx")->setChecked(false);
    d.field<QPushButton>("remoteApply")->click();
    EXPECT_FALSE(d.dmx.isOpen);
    EXPECT_FALSE(d.rig.app->remote.settings().dmx);

    // Fields that cannot be used: the reason is shown; settings, listeners and file stay.
    const std::string kept = d.rig.files.readFile(file);
    const struct {
        const char *listen, *allow, *shown;
    } bad[] = {{"0.0.0.0", "10.0.0.300", "'10.0.0.300' is not a numeric IPv4 address"},
               {"localhost", "", "'localhost' is not a numeric IPv4 address"},
               {"1.2.3.4,5.6.7.8", "", "one address to listen on"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.shown);
        d.field<QCheckBox>("remoteOsc")->setChecked(true);
        d.field<QLineEdit>("remoteListen")->setText(c.listen);
        d.field<QLineEdit>("remoteAllow")->setText(c.allow);
        EXPECT_FALSE(dialog->applyFields());
        EXPECT_EQ(d.field<QLabel>("remoteProblem")->text().toStdString(), c.shown);
        EXPECT_EQ(d.rig.app->remote.settings().oscPort, 0);
        EXPECT_FALSE(d.osc.isOpen);
        EXPECT_EQ(d.rig.files.readFile(file), kept);
    }
}

TEST(RemoteSettingsDialog, TheKeptFileIsReadAtStartAndBadLinesAreLeftOut) {
    const std::string text =
        "osc 7000\ndmx artnet:2:10\ndmx-loss 50:hold\nlisten 127.0.0.1\nallow\nfoo bar\n";
    RemoteSettings s;
    EXPECT_EQ(RemoteSetup::read(text, s),
              (std::vector<std::string>{"dmx-loss 50:hold", "foo bar"}));
    EXPECT_EQ(s.oscPort, 7000);
    EXPECT_TRUE(s.dmx);
    EXPECT_EQ(s.universe, 2);
    EXPECT_EQ(s.fixture.address, 10);
    EXPECT_EQ(s.fixture.lossMs, DmxFixture::kDefaultLossMs);
    EXPECT_TRUE(s.allowedSenders.empty());
}

// A damaged allow line hears nobody, and says so in the three places the operator looks: the
// start-up message, the status bar and the dialog, whose Apply refuses the line until mended.
TEST(RemoteSettingsDialog, ADamagedAllowLineHearsNobodyAndSaysSo) {
    test::SimRig rig(false);
    const std::string file = "/work/" + std::string(RemoteSetup::kFileName);
    const std::string written = "osc 9000\nallow 127.0.0.2,10.0.0.300\n";
    rig.files.files[file] = written;
    rig.app->startUp();
    bool told = false;
    for (const auto& m : rig.dialogs.messages)
        told |= m.find(
                    "3.1-remote.dat: 'allow 127.0.0.2,10.0.0.300' is damaged ('10.0.0.300' "
                    "is not a numeric IPv4 address): remote control hears nobody until it is "
                    "mended") != std::string::npos;
    EXPECT_TRUE(told);
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [&rig](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    NotedOsc osc;
    NotedDmx dmx;
    rig.app->remoteSetup.attach(&osc, &dmx);
    rig.app->remoteSetup.apply(rig.app->remoteSetup.kept(), false);  // as a real start does
    EXPECT_TRUE(osc.isOpen);
    EXPECT_TRUE(osc.tcpSenders.nobody);
    auto* status = window.findChild<QLabel*>("statusRemote");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().startsWith(
        "hearing nobody: the allowed senders are damaged ('10.0.0.300' is not a numeric IPv4 "
        "address)"))
        << status->text().toStdString();

    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == "Remote control...") a->trigger();
    auto* dialog = window.findChild<RemoteSettingsDialog*>("remoteSettings");
    ASSERT_NE(dialog, nullptr);
    auto* allow = window.findChild<QLineEdit*>("remoteAllow");
    auto* problem = window.findChild<QLabel*>("remoteProblem");
    EXPECT_EQ(allow->text(), "127.0.0.2,10.0.0.300");
    EXPECT_EQ(problem->text().toStdString(),
              "The allowed senders are damaged ('10.0.0.300' is not a numeric IPv4 address): "
              "nobody is heard until they are mended.");
    EXPECT_FALSE(dialog->applyFields());
    EXPECT_EQ(rig.files.readFile(file), written);
    EXPECT_TRUE(allowedSenders(rig.app->remote.settings()).nobody);

    allow->setText("127.0.0.2");
    EXPECT_TRUE(dialog->applyFields());
    EXPECT_FALSE(osc.tcpSenders.nobody);
    EXPECT_EQ(osc.tcpSenders.addresses, std::vector<std::string>{"127.0.0.2"});
    EXPECT_NE(rig.files.readFile(file).find("\nallow 127.0.0.2\n"), std::string::npos);
    EXPECT_FALSE(status->text().contains("hearing nobody"));
    rig.app->remoteSetup.attach(nullptr, nullptr);
}
