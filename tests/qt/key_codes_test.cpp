// The keys the dispatcher sees: codes by the key pressed, not the symbol it produced.
#include <gtest/gtest.h>

#include "frontend/KeyCodes.h"

using namespace lumivex;

// Digit-row keys are expected to follow the scan code, whatever symbol the layout makes: scans 10
// to 18 stand for 1 to 9 and 19 for 0, so scan 12 gives 48 + 3 = 51 even when Qt reports a section
// sign. With scan 0 the Qt key has to decide. Keypad digits get their own range, 96 plus the
// digit, while keypad Enter shares 13 with Return. A result of 0 means the key has no code here,
// as for F4 or Space.
TEST(KeyCodes, CodesByTheKeyPressed) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 scan;  // X11/Wayland key number, 0 where the platform gives none
        int code;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier,
                                pad = Qt::KeypadModifier;
    const Case cases[] = {
        {"1", Qt::Key_1, none, 10, 49},
        {"0", Qt::Key_0, none, 19, 48},
        {"9", Qt::Key_9, none, 18, 57},
        {"Shift+1 (US layout: !)", Qt::Key_Exclam, shift, 10, 49},
        {"Shift+3 (German layout: section sign)", Qt::Key_section, shift, 12, 51},
        {"Shift+0 (German layout: =)", Qt::Key_Equal, shift, 19, 48},
        {"digit row of a French layout (unshifted &)", Qt::Key_Ampersand, none, 10, 49},
        {"digit without a scan code", Qt::Key_5, none, 0, 53},
        {"keypad 1", Qt::Key_1, pad, 87, 97},
        {"keypad 0", Qt::Key_0, pad, 90, 96},
        {"keypad 8", Qt::Key_8, pad, 80, 104},
        {"keypad Enter", Qt::Key_Enter, pad, 104, 13},
        {"keypad Home (NumLock off)", Qt::Key_Home, pad, 79, 0},
        {"A", Qt::Key_A, none, 38, 65},
        {"Shift+Q", Qt::Key_Q, shift, 24, 81},
        {"Z", Qt::Key_Z, none, 52, 90},
        {"Return", Qt::Key_Return, none, 36, 13},
        {"Escape", Qt::Key_Escape, none, 9, 27},
        {"Page Up", Qt::Key_PageUp, none, 112, 33},
        {"Page Down", Qt::Key_PageDown, none, 117, 34},
        {"F2", Qt::Key_F2, none, 68, 113},
        {"F3", Qt::Key_F3, none, 69, 114},
        {"F5", Qt::Key_F5, none, 71, 116},
        {"F8", Qt::Key_F8, none, 74, 119},
        {"F9 (tap tempo)", Qt::Key_F9, none, 75, 120},
        {"F4 (no shortcut)", Qt::Key_F4, none, 70, 0},
        {"Space", Qt::Key_Space, none, 65, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(virtualKeyCode(c.key, c.mods, c.scan), c.code);
        // The scan code goes in as the event's native scan code, with native virtual key and
        // native modifiers left at 0, so the overload taking an event must reach the same code
        // from the same three inputs.
        const QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.scan, 0, 0);
        EXPECT_EQ(virtualKeyCode(e), c.code);
    }
}
