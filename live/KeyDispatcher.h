#pragma once
// The main window's key-down handler and the key dispatcher: each virtual-key code maps to at
// most one action.
#include <functional>

#include "commands/ShowFiles.h"
#include "commands/ShowOperations.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "form/VirtualKeys.h"
#include "output/OutputEngine.h"
#include "platform/Platform.h"

namespace lumivex {

class KeyDispatcher {
public:
    KeyDispatcher(TForm1& form, OutputState& state, OutputEngine& engine, ShowOperations& shows,
                  ShowFiles& files, Desktop& desktop)
        : form_(form),
          state_(state),
          engine_(engine),
          shows_(shows),
          files_(files),
          desktop_(desktop) {}

    void FormKeyDown(int code);
    void dispatch();

    int keyCode = 0;
    // The MP3 player's keys (F5 to F8) and the live keys (A to Z) go to their modules.
    std::function<void(int code)> mp3Key;
    std::function<void(int code)> liveKey;
    // F9 taps the tempo.
    std::function<void()> tapKey;

private:
    TForm1& form_;
    OutputState& state_;
    OutputEngine& engine_;
    ShowOperations& shows_;
    ShowFiles& files_;
    Desktop& desktop_;
};

}  // namespace lumivex
