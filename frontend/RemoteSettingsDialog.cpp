#include "frontend/RemoteSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "remote/RemoteSetup.h"

namespace lumivex {

namespace {

template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi) {
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    return s;
}

}  // namespace

RemoteSettingsDialog::RemoteSettingsDialog(RemoteSetup& setup, RemoteControl& remote, Guard guard,
                                           QWidget* parent)
    : QDialog(parent), setup_(setup), remote_(remote), guard_(std::move(guard)) {
    setObjectName("remoteSettings");
    setWindowTitle("Remote control");
    auto* form = new QFormLayout(this);
    osc_ = named(new QCheckBox("Take OSC commands", this), "remoteOsc");
    form->addRow(osc_);
    oscPort_ = spin(this, "remoteOscPort", 1, 65535);
    form->addRow("OSC port (UDP and TCP)", oscPort_);
    tcpBlackout_ = named(new QCheckBox("Blackout when a TCP client drops", this), "remoteTcpDrop");
    form->addRow(tcpBlackout_);
    dmx_ = named(new QCheckBox("Take DMX from a lighting desk", this), "remoteDmx");
    form->addRow(dmx_);
    protocol_ = named(new QComboBox(this), "remoteProtocol");
    protocol_->addItems({"Art-Net", "sACN"});
    form->addRow("Protocol", protocol_);
    universe_ = spin(this, "remoteUniverse", 0, 63999);
    form->addRow("Universe", universe_);
    address_ = spin(this, "remoteAddress", 1, 512);
    form->addRow("Start address", address_);
    lossMs_ = spin(this, "remoteLossMs", 100, 60000);
    lossMs_->setSuffix(" ms");
    form->addRow("DMX lost after", lossMs_);
    lossBlackout_ = named(new QCheckBox("Blackout when DMX is lost", this), "remoteLossBlackout");
    form->addRow(lossBlackout_);
    listen_ = named(new QLineEdit(this), "remoteListen");
    form->addRow("Listen on address", listen_);
    allow_ = named(new QLineEdit(this), "remoteAllow");
    allow_->setPlaceholderText("every sender");
    form->addRow("Allowed senders", allow_);
    problem_ = named(new QLabel(this), "remoteProblem");
    problem_->setWordWrap(true);
    form->addRow(problem_);
    auto* buttons = new QHBoxLayout;
    auto* apply = named(new QPushButton("Apply", this), "remoteApply");
    auto* close = new QPushButton("Close", this);
    buttons->addWidget(apply);
    buttons->addWidget(close);
    form->addRow(buttons);
    connect(apply, &QPushButton::clicked, this, [this] { applyFields(); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    refresh();
}

void RemoteSettingsDialog::refresh() {
    const RemoteSettings& s = remote_.settings();
    osc_->setChecked(s.oscPort > 0);
    oscPort_->setValue(s.oscPort > 0 ? s.oscPort : 8000);
    tcpBlackout_->setChecked(s.blackoutOnTcpDrop);
    dmx_->setChecked(s.dmx);
    protocol_->setCurrentIndex(s.protocol == DmxProtocol::ArtNet ? 0 : 1);
    universe_->setValue(s.universe);
    address_->setValue(s.fixture.address);
    lossMs_->setValue(static_cast<int>(s.fixture.lossMs));
    lossBlackout_->setChecked(s.blackoutOnLoss);
    listen_->setText(QString::fromStdString(s.listenHost));
    QString allowed;
    for (const std::string& a : s.allowedSenders)
        allowed += (allowed.isEmpty() ? "" : ",") + QString::fromStdString(a);
    allow_->setText(allowed);
    problem_->clear();
    // A damaged list stays in its field as it was written, and Apply refuses it until mended.
    if (!s.damagedAllow.empty()) {
        allow_->setText(QString::fromStdString(s.damagedAllow));
        problem_->setText(QString::fromStdString("The allowed senders are damaged (" +
                                                 s.damagedAllowWhy +
                                                 "): nobody is heard until they are mended."));
    }
}

bool RemoteSettingsDialog::applyFields() {
    // The fields are checked as the command line's options are.
    RemoteSettings s;
    std::string error;
    s.oscPort = osc_->isChecked() ? oscPort_->value() : 0;
    s.blackoutOnTcpDrop = tcpBlackout_->isChecked();
    const std::string dmx = std::string(protocol_->currentIndex() == 0 ? "artnet:" : "sacn:") +
                            std::to_string(universe_->value()) + ":" +
                            std::to_string(address_->value());
    std::vector<std::string> listen;
    bool ok = parseDmxSetting(dmx, s, error);
    s.dmx = dmx_->isChecked();
    s.fixture.lossMs = lossMs_->value();
    s.blackoutOnLoss = lossBlackout_->isChecked();
    if (ok && (!parseSenderList(listen_->text().trimmed().toStdString(), listen, error) ||
               listen.size() != 1)) {
        if (listen.size() > 1) error = "one address to listen on";
        ok = false;
    }
    if (ok) s.listenHost = listen[0];
    const std::string allowed = allow_->text().trimmed().toStdString();
    if (ok && !allowed.empty() && !parseSenderList(allowed, s.allowedSenders, error)) ok = false;
    if (!ok) {
        problem_->setText(QString::fromStdString(error));
        return false;
    }
    std::vector<std::string> problems;
    guard_([&] { problems = setup_.apply(s, true); });
    QString text;
    for (const std::string& p : problems)
        text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(p);
    problem_->setText(text);
    return problems.empty();
}

}  // namespace lumivex
