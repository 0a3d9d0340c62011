#pragma once
// The window side of the program (the Qt front end), kept behind an interface so that the
// program also runs, and is tested, without one.
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "platform/Platform.h"

namespace lumivex {

class Application;
class LaserDisplay;
class RasterCanvas;

class Frontend {
public:
    virtual ~Frontend() = default;
    // The toolkit's event processing on the real clock.
    virtual EventLoop& events() = 0;
    // Real message boxes and file dialogs.
    virtual Dialogs& dialogs() = 0;
    // The desktop as the window sees it (key preview and focus), over the system's desktop.
    virtual Desktop& desktop(Desktop& system) = 0;
    // The real media player (Qt Multimedia).
    virtual MediaPlayer& mediaPlayer() = 0;
    // Saves a picture of the main window as it stands; false when it cannot.
    virtual bool screenshot(const std::string& path) = 0;
    // Shows the program's windows once the application has started up.
    virtual void show(Application& app, LaserDisplay& display, RasterCanvas& canvas) = 0;
};

// Creates the Qt front end; nullptr when this build has none or no display can be opened.
std::unique_ptr<Frontend> makeFrontend(int& argc, char** argv, SystemClock& clock);

}  // namespace lumivex
