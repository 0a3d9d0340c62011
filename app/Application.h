#pragma once
// Builds every module of the program on one set of platform services and wires each control's
// handler to the module that owns it.
#include <functional>
#include <string>
#include <vector>

#include "app/OutputsFile.h"
#include "app/ParamBinding.h"
#include "app/PlatformServices.h"
#include "app/SafeDialogs.h"
#include "app/Settings.h"
#include "app/Shell.h"
#include "commands/IldaCommands.h"
#include "commands/ShowFiles.h"
#include "commands/ShowOperations.h"
#include "editor/CanvasPainter.h"
#include "editor/EditorTools.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "live/KeyDispatcher.h"
#include "live/LiveKeys.h"
#include "live/MidiLearn.h"
#include "live/MidiNotes.h"
#include "music/Motlist.h"
#include "music/Mp3Player.h"
#include "music/ShowSwitching.h"
#include "music/SyncSources.h"
#include "output/Converters.h"
#include "output/Easylase.h"
#include "output/Lissajous.h"
#include "output/OutputControls.h"
#include "output/OutputEngine.h"
#include "output/PortDriver.h"
#include "output/TickClock.h"
#include "output/TransformChain.h"
#include "platform/ShowLock.h"
#include "remote/RemoteControl.h"
#include "remote/RemoteSetup.h"
#include "show/ShowDocument.h"
#include "switching/BankSwitches.h"
#include "switching/Fog.h"

namespace lumivex {

class NetworkChoice;
class OutputsSetup;

class Application {
public:
    explicit Application(PlatformServices services);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // What runs while the main window is created: start values, lists, the first drawing, the
    // beam park, Stop and last the one-second calibration of the Tick clock.
    void startUp();
    // The menu command "Exit": ends the output with the beam parked and leaves the event loop.
    // Edits not saved are the operator's to keep or drop first (Cancel goes on working).
    void Beenden1Click();
    // The end asked for from outside (an exit signal): as Exit, but asking nothing, whatever
    // dialog was open; unsaved edits are kept in the recovery copy, offered at the next start.
    void endOnSignal();
    // The window closed by its frame: the output still ends with the beam parked. False when
    // the operator chose to go on working (the window stays).
    bool FormClose();

    // Before a New, a Load, a file-list load and Exit: true when the show's edits may go. With a
    // window the operator is asked (Yes saves first, No drops them, Cancel keeps working);
    // without one nobody can answer, so the edits go to the recovery file and the action goes on.
    bool keepOrDropEdits();
    // Before anything replaces the show (New, the loads, ILDA import, the test pattern, live
    // keys, MIDI notes, the Motlist and random picks): true when it may go on. Where the
    // operator can be asked (canAsk, and a window is there) this is keepOrDropEdits(); where
    // nobody can (a live key or MIDI note during a show, a timer), the edits are kept aside
    // first and the replacement goes on (not when the copy cannot be written).
    bool mayReplaceShow(bool canAsk);
    // Writes the edited show to a recovery file of its own in the start directory
    // (3.1-recovery-N.mot, the first N free), which nothing overwrites or removes; the next
    // start names it. The path, or empty text when there were no edits or the copy could not be
    // written (which is told, and then the show must stay).
    std::string keepEditsAside();
    // Whether a window is there to ask the operator (else edits go to the recovery file).
    bool windowAsks = false;
    // The recovery file of the start directory: the edited show, written every minute while it
    // has edits (Timer autosave) and whenever the edits would otherwise be lost.
    std::string recoveryPath() const;
    void saveRecovery();
    // At start-up: a recovery file left by a run that ended without saving is offered, and the
    // shows kept aside by earlier runs are named.
    void offerRecovery();
    Timer autosave{"autosave", 60000};
    // Input on the window: a key, and the mouse on the canvas (button 0 none, 1 left, 2 right).
    void FormKeyDown(int code);
    void i1MouseDown(int x, int y, int button);
    void i1MouseMove(int x, int y);
    // Told once start-up has finished, with what it could not apply.
    std::vector<std::string> startUpProblems;
    // The outputs file of the start directory, read at start-up when readsOutputsFile is set (a
    // real run; a simulation never reads it). What it could not read is told in the start-up
    // message, and each output whose block is damaged (it plays nowhere) in the safety panel.
    bool readsOutputsFile = false;
    OutputsFile keptOutputs;
    // Told when start-up has settled the port base (the port back end follows it).
    std::function<void(int32_t base)> onPortBaseSettled;
    // Loads a live key list file into the live list (the live key bank).
    std::function<void(const std::string& path)> onLoadLiveList;

    // Blackout (the button, the Pause key, the script console): every converter parks at once,
    // the output and the Lissajous figure stop, and the beam stays dark, whatever starts, until
    // the operator arms the output again. Safe inside a dialog and inside the output loop.
    void blackout();
    // "Arm output": the beam may light again (output itself starts with Start, as ever).
    void arm();
    // Shows the one state of the output (BLACKOUT, Running, Armed after a blackout until the
    // output starts, else Parked), and what the scan guard and the watchdog did (every round
    // of event processing; a caption changes only when its text does).
    void showSafetyState();
    // The output watchdog's checker, run outside the output loop every few milliseconds (a
    // thread of its own, or an alarm of the virtual clock): parks the beam when the output
    // stalled while it may be lit.
    // The time of day of a moment on the watchdogs' checker's clock (its nowMs), HH:MM:SS, as
    // the safety panel names it. Unset (a simulation), that clock's own time is shown.
    std::function<std::string(int64_t checkerMs)> timeOfDay;
    void checkWatchdog(int64_t nowMs) {
        if (converters.watchdog().check(nowMs)) converters.emergencyPark();
        converters.checkOutputs(nowMs);
    }

    // Runs an operator's action; an error it raises stops it and reaches the operator as a
    // message box. While the show plays from a thread of its own, the action holds the show
    // lock (ShowLock.h).
    void guarded(const std::function<void()>& action);
    // A real run: from here on the show is made on a thread of its own (OutputEngine::
    // runOnThread), every event of the window thread holds the show lock, and a box leaves the
    // show playing (it lets go of the lock while it is open). endShowThread() before the end.
    void runShowOnThread();
    void endShowThread() { engine.endThread(); }
    bool showOnThread() const { return showOnThread_; }
    ShowLock showLock;
    void reportError(const std::string& text);

    PlatformServices services;
    TForm1 form;
    // The named parameters (params/Catalogue.h), each bound both ways to the control it mirrors.
    ParamSet params;
    ParamBinding paramBinding;
    ShowDocument doc;
    OutputState state;
    TickClock tick;
    SafeDialogs dialogs;
    PortDriver port;
    TransformChain chain;
    Easylase usb;
    Converters converters;
    CanvasPainter painter;
    ShowOperations shows;
    OutputEngine engine;
    OutputControls outputControls;
    BankSwitches bankSwitches;
    EditorTools editorTools;
    Lissajous lissajous;
    ShowFiles showFiles;
    Settings settings;
    Shell shell;
    KeyDispatcher keys;
    ShowSwitching switching;
    Mp3Player mp3;
    Motlist motlist;
    LiveKeys liveKeys;
    MidiNotes midiNotes;
    Fog fog;
    IldaCommands ilda;
    SyncSources sync;  // timecode and tempo from outside
    // OSC and DMX from the network, carried out through the controls.
    RemoteControl remote;
    // Controllers bound to controls by MIDI learn, kept in 3.1-midi.dat of the start directory.
    MidiLearn midiLearn;
    // The remote-control settings the window sets, kept in 3.1-remote.dat of the start directory.
    RemoteSetup remoteSetup;
    // The outputs beside the port menu's choice and the network converters found (the Outputs
    // window); set by the program's run once they are built.
    OutputsSetup* outputs = nullptr;
    NetworkChoice* network = nullptr;

private:
    void wire();
    void dropRecovery();
    void autosaveTimer();
    long autosavedRevision_ = -1;
    bool armed_ = false;       // armed after a blackout, and the output not started since
    int parkedForDialog_ = 0;  // boxes open that parked the beam
    // The converter the port menu's watchdog parked, named when its count was last seen to grow.
    long watchdogNamed_ = 0;
    std::string watchdogName_;
    int framesHeldForDialog_ = 0;  // boxes open while a frame converter holds its frame
    bool showOnThread_ = false;
    std::vector<int> modalLevels_;  // the show lock's levels each open box let go of
    // What Exit and closing the window share: the output stops, a beam that may be lit is
    // parked and the serial port is closed.
    void endOutput();
};

}  // namespace lumivex
