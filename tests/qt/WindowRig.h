#pragma once
// The program on the simulated devices with its main window: what the window tests drive.
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <functional>

#include "SimRig.h"
#include "frontend/MainWindow.h"
#include "platform/RasterCanvas.h"

namespace lumivex::test {

inline void runEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct WindowRig {
    SimRig rig;
    RasterCanvas canvas{258, 258};
    MainWindow window{*rig.app, canvas,
                      [this](const std::function<void()>& fn) { rig.app->guarded(fn); }};
    // A round of the program's event processing (where the output loop also runs it), then
    // the toolkit's.
    void settle() {
        rig.events.processMessages();
        runEvents();
    }
    QString field(const char* name) {
        auto* l = window.statusBar()->findChild<QLabel*>(name);
        return l ? l->text() : QString("<no field %1>").arg(name);
    }
};

}  // namespace lumivex::test
