#include "frontend/WindowStatus.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/Application.h"
#include "app/Shell.h"
#include "frontend/Binding.h"

namespace lumivex {

namespace {
QString latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}
void setText(QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
}
}  // namespace

WindowStatus::WindowStatus(QMainWindow& window, Application& app, QPushButton* blackout)
    : QObject(&window), window_(window), app_(app), blackout_(blackout) {
    TForm1& f = app.form;
    QStatusBar* bar = window.statusBar();
    auto field = [bar](const char* name, int stretch) {
        auto* l = new QLabel(bar);
        l->setObjectName(name);
        l->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(l, stretch);
        return l;
    };
    QLabel* converter = field("statusConverter", 3);
    output_ = field("statusOutput", 1);
    rate_ = field("statusRate", 1);
    picture_ = field("statusPicture", 1);
    // Remote control: what listens, whether the desk's DMX arrives, and the bad messages counted
    // with the latest (shown here instead of any box). Hidden while remote control is off.
    QLabel* remote = field("statusRemote", 2);
    auto showRemote = [remote, &app] {
        const std::string& text = app.remote.PanelRemote.caption();
        setText(remote, QString::fromUtf8(text.data(), static_cast<int>(text.size())));
        remote->setVisible(!text.empty());
    };
    showRemote();
    app.remote.PanelRemote.changed.add(onWindowThread(remote, showRemote));

    // The port panel names the converter and its hint says where the bytes go; the hint is set
    // right after the caption, so the field reads both once the handler has finished.
    auto showConverter = [converter, &f] {
        QString text = latin1(f.Panel8.caption());
        if (!f.Panel8.hint().empty())
            text += QString::fromUtf8(" \u2013 ") + latin1(f.Panel8.hint());
        converter->setText(text);
    };
    showConverter();
    f.Panel8.changed.add([converter, showConverter] {
        QMetaObject::invokeMethod(converter, showConverter, Qt::QueuedConnection);
    });
    // One state of the output: Running, Parked, BLACKOUT or Armed, as the panel beside BLACKOUT.
    // The BLACKOUT button latches and releases with it.
    auto showOutput = [this, &f] {
        setText(output_, latin1(f.PanelOutputState.caption()));
        poll();
    };
    f.PanelOutputState.changed.add(onWindowThread(this, showOutput));
    // Stopped, the picture slider is the picture; playing, the picture the output is at.
    f.sb1.changed.add(onWindowThread(this, [this] { poll(); }));
    showRate("Point rate: 0 pps");

    if (blackout_) {
        // Latched while blacked out; a click on the latched button blacks out again and the
        // button stays down (only "Arm output" releases it).
        blackout_->setCheckable(true);
        connect(blackout_, &QPushButton::clicked, this, [this] { poll(); });
    }
    QPointer<WindowStatus> alive(this);
    app.services.events.addPoller([alive] {
        if (alive) alive->poll();
    });
    showOutput();
}

QString WindowStatus::title(const std::string& origin, bool edited) {
    QString name = QString::fromStdString(origin.substr(origin.find_last_of('/') + 1));
    if (name.isEmpty()) name = "Untitled";
    return name + (edited ? "*" : "") + QString::fromUtf8(" \u2013 ") +
           QString::fromLatin1(windowCaption().c_str());
}

void WindowStatus::showRate(const QString& text) { setText(rate_, text); }

void WindowStatus::poll() {
    const OutputState& s = app_.state;
    const bool running = s.running == 1;

    // The rate: points counted (the picture points the output wrote) over each stretch of
    // kRateWindowMs. The points-per-second display clears its counter every 3 s: a count lower
    // than the last one began again from zero.
    if (running && !measuring_) {
        measuring_ = true;
        startMs_ = app_.services.clock.nowMs();
        points_ = 0;
        lastCounter_ = s.pointCounter;
        showRate(QString::fromUtf8("Point rate: measuring\u2026"));
    } else if (!running && measuring_) {
        measuring_ = false;
        showRate("Point rate: 0 pps");
    }
    if (measuring_) {
        const int32_t counter = s.pointCounter;
        points_ += counter >= lastCounter_ ? counter - lastCounter_ : counter;
        lastCounter_ = counter;
        const int64_t now = app_.services.clock.nowMs();
        if (now - startMs_ >= kRateWindowMs) {
            showRate(QString("Point rate: %1 pps").arg(points_ * 1000 / (now - startMs_)));
            startMs_ = now;
            points_ = 0;
        }
    }

    const int picture = running ? s.currentPicture : app_.form.sb1.position();
    if (picture != shownPicture_) {
        shownPicture_ = picture;
        setText(picture_, QString("Picture %1").arg(picture));
    }

    const ShowDocument& doc = app_.doc;
    if (!titled_ || doc.edited() != shownEdited_ || doc.origin() != shownOrigin_) {
        titled_ = true;
        shownEdited_ = doc.edited();
        shownOrigin_ = doc.origin();
        window_.setWindowTitle(title(shownOrigin_, shownEdited_));
    }

    const bool latched = app_.converters.blackedOut();
    if (blackout_ && (latched != shownLatched_ || blackout_->isChecked() != latched)) {
        shownLatched_ = latched;
        blackout_->setChecked(latched);
    }
}

}  // namespace lumivex
