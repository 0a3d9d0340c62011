#pragma once
// The live key bank: the 26 letter keys, in the letter rows of a German keyboard, each bound to
// a show file; every show loaded from the file list is bound to the next free key.
#include <string>

#include "form/TForm1.h"
#include "form/VirtualKeys.h"
#include "music/ShowSwitching.h"
#include "platform/Platform.h"

namespace lumivex {

class LiveKeys {
public:
    static constexpr const char* kHeader = "Live Settings";
    static constexpr const char* kKeyOrder = "QWERTZUIOPASDFGHJKLYXCVBNM";

    LiveKeys(TForm1& form, ShowSwitching& switching, Dialogs& dialogs, FileSystem& files)
        : form_(form), switching_(switching), dialogs_(dialogs), files_(files) {}

    // The live list's line of a letter key's code (kLetterA .. kLetterZ), 1 to 26.
    static int lineOf(int keyCode);
    void refresh();
    // The file-list load's step: binds the path to the next free key.
    void append(const std::string& path);
    void load(const std::string& path);
    void Button6Click();  // Save Settings
    void Button7Click();  // Load Settings
    void Button8Click();  // Clear Settings
    void action(int keyCode);

private:
    TForm1& form_;
    ShowSwitching& switching_;
    Dialogs& dialogs_;
    FileSystem& files_;
};

}  // namespace lumivex
