// The Qt front end: the application object, the event loop, the main window and the virtual
// laser display.
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "app/Application.h"
#include "app/Frontend.h"
#include "frontend/CanvasWidget.h"
#include "frontend/KeyPreview.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/MainWindow.h"
#include "frontend/OutputViews.h"
#include "output/BeamTap.h"
#include "output/VirtualConverter.h"
#include "platform/PortRouter.h"
#include "platform/ScopeExit.h"
#include "platform/linux/JackLtcInput.h"
#include "platform/linux/RtMidiInput.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtMediaPlayer.h"
#include "platform/qt/QtMessages.h"

namespace lumivex {

namespace {

// The desktop as the window sees it: documents through Qt, key preview and focus on the window.
class WindowDesktop : public Desktop {
public:
    explicit WindowDesktop(Desktop& system) : system_(system) {}
    bool openDocument(const std::string& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    bool monitorOff() override { return system_.monitorOff(); }
    void setKeyPreview(bool on) override { keyPreview = on; }
    void focusPageControl() override {
        if (window && window->pageControl()) window->pageControl()->setFocus();
    }
    std::vector<std::string> drives() override { return system_.drives(); }
    MainWindow* window = nullptr;
    bool keyPreview = false;

private:
    Desktop& system_;
};

// Qt's messages are filtered from before the application object exists.
struct QtMessagesFiltered {
    QtMessagesFiltered() { installQtMessageFilter(); }
};

// The toolkit's application, delivering every event of the window thread (input, paint, timers,
// queued calls) under the show lock once the show plays from a thread of its own: whatever a
// widget reads of the program's state, the show's thread does not change it meanwhile.
class LockingApplication : public QApplication {
public:
    LockingApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    void setShowLock(ShowLock* lock) { lock_ = lock; }
    bool notify(QObject* receiver, QEvent* event) override {
        const ShowLockScope held(lock_ && QThread::currentThread() == thread() ? lock_ : nullptr);
        return QApplication::notify(receiver, event);
    }

private:
    ShowLock* lock_ = nullptr;
};

class QtFrontend : public Frontend {
public:
    QtFrontend(int& argc, char** argv, SystemClock& clock) : qapp_(argc, argv), events_(clock) {
        QApplication::setQuitOnLastWindowClosed(false);
    }
    ~QtFrontend() override { events_.setRefresh(nullptr); }
    EventLoop& events() override { return events_; }
    Dialogs& dialogs() override { return dialogs_; }
    MediaPlayer& mediaPlayer() override {
        if (!player_) player_ = std::make_unique<QtMediaPlayer>();
        return *player_;
    }
    Desktop& desktop(Desktop& system) override {
        desktop_ = std::make_unique<WindowDesktop>(system);
        return *desktop_;
    }
    bool screenshot(const std::string& path) override {
        if (!window_) return false;
        // Painting a large window takes longer than the beam's strokes stay visible: the laser
        // display's clock stands still meanwhile, so the picture shows the beam of this moment.
        LaserDisplayWidget* display = window_->laserDisplay();
        display->holdTime(true);
        const ScopeExit release{[display] { display->holdTime(false); }};
        return window_->grab().save(QString::fromStdString(path), "PNG");
    }
    void show(Application& app, RasterCanvas& canvas) override {
        auto guard = [&app](const std::function<void()>& fn) { app.guarded(fn); };
        window_ = std::make_unique<MainWindow>(app, canvas, guard);
        if (desktop_) desktop_->window = window_.get();
        qapp_.setShowLock(&app.showLock);
        // The displays draw from the beam tap on threads of their own; the passes feed it.
        window_->readBeamTap(tap_);
        installed_.emplace(tap_);
        events_.setRefresh([window = window_.get(), &app] {
            const ShowLockScope held(&app.showLock);
            window->refreshDisplays();
        });
        feedBeamTap(app);
        // A MIDI message wakes the event loop at once from its sleep while nothing is due.
        if (auto* midi = dynamic_cast<RtMidiInput*>(&app.services.midi))
            midi->setWake(&QtEventLoop::wake);
        if (auto* ltc = dynamic_cast<JackLtcInput*>(app.sync.ltcInput()))
            ltc->setWake(&QtEventLoop::wake);
        dialogs_.setParent(window_.get());
        if (desktop_) {
            WindowDesktop* d = desktop_.get();
            preview_ = std::make_unique<KeyPreview>(
                [d]() -> QWidget* { return d->window; }, [d] { return d->keyPreview; },
                [&app](int code) { app.guarded([&app, code] { app.FormKeyDown(code); }); });
            qapp_.installEventFilter(preview_.get());
            desktop_->keyPreview = app.form.cb35.checked();
        }
        // The whole screen (without a window manager, showMaximized alone leaves the window at
        // its preferred size).
        if (QScreen* screen = window_->screen()) window_->setGeometry(screen->availableGeometry());
        window_->showMaximized();
    }

    // The points of a pass go to the tap; the pass's end publishes them (Converters, Output).
    void beamPoint(int x, int y, Rgb colour, bool lit) override {
        if (window_)
            tap_.beam().addGrid(x, y, colour.r, colour.g, colour.b, lit ? TapPoint::kLit : 0);
    }
    void outputPoint(const std::string& output, int x, int y, Rgb colour, bool lit) override {
        if (window_)
            tap_.output(output).addGrid(x, y, colour.r, colour.g, colour.b,
                                        lit ? TapPoint::kLit : 0);
    }

private:
    // The laser display sees every byte the port receives, decoded as the converter hardware
    // latches it at the port base in use, and the built-in USB converter's frames.
    void feedBeamTap(Application& app) {
        if (auto* router = dynamic_cast<PortRouter*>(&app.services.port)) {
            decoder_ = std::make_unique<VirtualConverter>();
            VirtualConverter* decoder = decoder_.get();
            decoder->onPoint = [this, &app](const BeamPoint& p) {
                tap_.beam().add(tapPoint(p, app.form.cb37.checked()));
            };
            router->tap = [previous = router->tap, decoder, &app](uint16_t port, uint8_t value) {
                if (previous) previous(port, value);
                if (decoder->base() != app.state.portBase) decoder->setBase(app.state.portBase);
                decoder->PortOut(port, value);
            };
        }
        // The frames are written from the USB converter's own thread on a real run: the window's
        // thread, the tap's producer, publishes each one, in the converter's 12 bits.
        observeUsbFrames(app.services.easylase, [this](const uint8_t* b, int32_t n) {
            QMetaObject::invokeMethod(
                window_.get(),
                [this, frame = std::vector<uint8_t>(b, b + (n > 0 ? n : 0))] {
                    publishUsbFrame(frame);
                },
                Qt::QueuedConnection);
        });
    }
    // 8 bytes a point: X, Y as 12-bit values (the grid's times 16), then red, green, blue.
    void publishUsbFrame(const std::vector<uint8_t>& b) {
        TapChannel& beam = tap_.beam();
        beam.discard();
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const int x = std::min(b[i] | (b[i + 1] << 8), 4095);
            const int y = std::min(b[i + 2] | (b[i + 3] << 8), 4095);
            const bool lit = b[i + 4] || b[i + 5] || b[i + 6];
            beam.add({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), b[i + 4],
                      b[i + 5], b[i + 6], lit ? TapPoint::kLit : std::uint8_t{0}});
        }
        beam.publish(0, 4096);
    }

    QtMessagesFiltered filtered_;
    LockingApplication qapp_;
    QtEventLoop events_;
    QtDialogs dialogs_;
    std::unique_ptr<WindowDesktop> desktop_;
    // The tap outlives the windows that read it; it is installed while they do.
    BeamTap tap_;
    std::optional<BeamTap::Installed> installed_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<VirtualConverter> decoder_;
    std::unique_ptr<KeyPreview> preview_;
    std::unique_ptr<QtMediaPlayer> player_;
};

bool haveDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

std::unique_ptr<Frontend> makeFrontend(int& argc, char** argv, SystemClock& clock) {
    if (!haveDisplay()) return nullptr;
    return std::make_unique<QtFrontend>(argc, argv, clock);
}

}  // namespace lumivex
