// The Qt front end: the application object, the event loop, the main window and the virtual
// laser display.
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "app/Application.h"
#include "app/Frontend.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/KeyCodes.h"
#include "frontend/MainWindow.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtMediaPlayer.h"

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

// With key preview on, the window sees every key before the control that has the focus.
class KeyPreview : public QObject {
public:
    KeyPreview(WindowDesktop& d, Application& app) : d_(d), app_(app) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && d_.keyPreview && d_.window && o != d_.window && d_.window->isActiveWindow()) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!k->isAutoRepeat()) {
                if (const int code = virtualKeyCode(*k)) {
                    app_.guarded([this, code] { app_.FormKeyDown(code); });
                    return true;
                }
            }
        }
        return false;
    }

private:
    WindowDesktop& d_;
    Application& app_;
};

class QtFrontend : public Frontend {
public:
    QtFrontend(int& argc, char** argv, SystemClock& clock) : qapp_(argc, argv), events_(clock) {
        QApplication::setQuitOnLastWindowClosed(false);
    }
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
        return window_ && window_->grab().save(QString::fromStdString(path), "PNG");
    }
    void show(Application& app, LaserDisplay& display, RasterCanvas& canvas) override {
        auto guard = [&app](const std::function<void()>& fn) { app.guarded(fn); };
        window_ = std::make_unique<MainWindow>(app, canvas, guard);
        if (desktop_) desktop_->window = window_.get();
        display_ = std::make_unique<LaserDisplayWidget>(display);
        dialogs_.setParent(window_.get());
        if (desktop_) {
            preview_ = std::make_unique<KeyPreview>(*desktop_, app);
            qapp_.installEventFilter(preview_.get());
            desktop_->keyPreview = app.form.cb35.checked();
        }
        window_->showMaximized();
        display_->move(window_->x() + 40, window_->y() + 40);
        display_->show();
    }

private:
    QApplication qapp_;
    QtEventLoop events_;
    QtDialogs dialogs_;
    std::unique_ptr<WindowDesktop> desktop_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<LaserDisplayWidget> display_;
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
