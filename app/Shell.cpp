/*
 * Builds the caption, the About text and the key list from fixed pieces, and runs the two commands
 * that ask the desktop for something it may refuse. The text functions hold no state; Shell passes
 * aboutText and shortcutText to its message box. Both commands act first and speak only when the
 * desktop returns false, so success is silent.
 */
#include "app/Shell.h"

namespace lumivex {

std::string windowCaption() {
    return std::string("\" Lumivex \"  V3.1x  by the Lumivex developers, ") + kContactMail + ", " +
           kContactWeb;
}

std::string aboutText() {
    return std::string("\r\n") + "Spenden werden jederzeit angenommen..\r\n" +
           "Bei Fragen oder Anregungen zur  \r\n" + "Erweiterung Mail an        \r\n" +
           kContactMail + "  \r\n\n" + kContactWeb + "  " + "\r\n\r\nLumivex " + kVersion +
           "\r\nLicence: " + kLicence;
}

std::string shortcutText() {
    const char* lines[] = {
        "      Shortcuts         ", "                        ", "ENTER Startet Ausgabe  ",
        "ESC   Stoppt Ausgabe    ", "                        ", "F3   Random ein/aus     ",
        "Bild auf Randomtimer +  ", "Bild ab  Randomtimer -  ", "                        ",
        "F2   Motfile Speichern  ", "                        ", "F5   MP3 Play           ",
        "F6   Cue -50            ", "F7   Cue +50            ", "F8   Jmp Cue            "};
    std::string s;
    // The break goes in front of each entry but the first, so the text neither begins nor ends
    // with one.
    for (size_t i = 0; i < std::size(lines); ++i) s += (i ? "\r\n" : "") + std::string(lines[i]);
    return s;
}

void Shell::Hilfe2Click(const std::string& helpPath) {
    if (!desktop_.openDocument(helpPath))
        dialogs_.messageBox("The help file " + helpPath + " cannot be shown.",
                            MessageKind::Information, Buttons::Ok);
}

void Shell::Button29Click() {
    if (!desktop_.monitorOff())
        dialogs_.messageBox("This desktop offers no power control for the display.",
                            MessageKind::Information, Buttons::Ok);
}

}  // namespace lumivex
