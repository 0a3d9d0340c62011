#pragma once
// The window side of the program (the Qt front end), kept behind an interface so that the
// program also runs, and is tested, without one.
#include <functional>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "platform/Platform.h"
#include "platform/sim/SimEasyLase.h"

namespace lumivex {

class Application;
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
    virtual void show(Application& app, RasterCanvas& canvas) = 0;
    // A point handed to a converter that the window cannot see on the port (a network
    // converter), for the laser display.
    virtual void beamPoint(int /*x*/, int /*y*/, Rgb /*colour*/, bool /*lit*/) {}
    // A point handed to the converter of an output beside the port menu's choice, for that
    // output's own view.
    virtual void outputPoint(const std::string& /*output*/, int /*x*/, int /*y*/, Rgb /*colour*/,
                             bool /*lit*/) {}
};

// Hands the frames of the built-in simulated USB converter to the laser display as well; false
// when the USB converter is a real driver library, whose frames cannot be seen.
inline bool observeUsbFrames(EasyLaseLibrary& usb,
                             std::function<void(const uint8_t*, int32_t)> frame) {
    auto* sim = dynamic_cast<SimEasyLase*>(&usb);
    if (!sim) return false;
    sim->addObserver(
        {[frame](const uint8_t* b, int32_t n, uint16_t) { frame(b, n); }, nullptr, nullptr});
    return true;
}

// Creates the Qt front end; nullptr when this build has none or no display can be opened.
std::unique_ptr<Frontend> makeFrontend(int& argc, char** argv, SystemClock& clock);

}  // namespace lumivex
