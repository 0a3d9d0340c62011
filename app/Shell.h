#pragma once
// The program's frame: help, About, the shortcut list, "Monitor OFF", key preview and the
// reaction to a change of tab.
#include <string>

#include "form/TForm1.h"
#include "platform/Platform.h"

namespace lumivex {

inline constexpr const char* kContactMail = "info@lumivex.org";
inline constexpr const char* kContactWeb = "https://lumivex.org";
// The program's version (the build's project version) and its licence, as the About box says.
inline constexpr const char* kVersion = "3.1";
inline constexpr const char* kLicence = "GPL-3.0-or-later";

// The window caption: the product name in quotes, the version, the credit and contact.
std::string windowCaption();
// The About box: the contact text, then the version and the licence.
std::string aboutText();
std::string shortcutText();

class Shell {
public:
    Shell(TForm1& form, Dialogs& dialogs, Desktop& desktop)
        : form_(form), dialogs_(dialogs), desktop_(desktop) {}

    void Hilfe2Click(const std::string& helpPath);
    void About1Click() { dialogs_.messageBox(aboutText(), MessageKind::Confirmation, Buttons::Ok); }
    void Shortcuts1Click() {
        dialogs_.messageBox(shortcutText(), MessageKind::Confirmation, Buttons::Ok);
    }
    void Button29Click();
    void cb35Click() { desktop_.setKeyPreview(form_.cb35.checked()); }
    void pg2Change() {
        if (form_.pg2.activePage() == 2) desktop_.focusPageControl();
    }

private:
    TForm1& form_;
    Dialogs& dialogs_;
    Desktop& desktop_;
};

}  // namespace lumivex
