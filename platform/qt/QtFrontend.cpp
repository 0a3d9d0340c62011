// The Qt front end: the application object, the event loop and the windows.
#include <QApplication>
#include <QCloseEvent>
#include <cstdlib>
#include <memory>

#include "app/Application.h"
#include "app/Frontend.h"
#include "platform/qt/LaserDisplayWidget.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtEventLoop.h"

namespace lumivex {

namespace {

// Closing the display window ends the program the orderly way: output stopped, beam parked.
class DisplayWindow : public LaserDisplayWidget {
public:
    DisplayWindow(LaserDisplay& d, Application& app) : LaserDisplayWidget(d), app_(app) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        app_.guarded([this] { app_.Beenden1Click(); });
        e->accept();
    }

private:
    Application& app_;
};

class QtFrontend : public Frontend {
public:
    QtFrontend(int& argc, char** argv, SystemClock& clock) : qapp_(argc, argv), events_(clock) {
        QApplication::setQuitOnLastWindowClosed(false);
    }
    EventLoop& events() override { return events_; }
    Dialogs& dialogs() override { return dialogs_; }
    void show(Application& app, LaserDisplay& display, RasterCanvas&) override {
        display_ = std::make_unique<DisplayWindow>(display, app);
        dialogs_.setParent(display_.get());
        display_->show();
    }

private:
    QApplication qapp_;
    QtEventLoop events_;
    QtDialogs dialogs_;
    std::unique_ptr<DisplayWindow> display_;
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
