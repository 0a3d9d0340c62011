/*
 * Maps a key press to a virtual-key code by testing the keypad, then the digit row's position,
 * then the key symbol; the first match wins. The event overload only unpacks its arguments for the
 * other one.
 */
#include "frontend/KeyCodes.h"

#include "form/VirtualKeys.h"

namespace lumivex {

namespace {
// X11 and Wayland key numbers of the digit row: 10 is "1" ... 18 is "9", 19 is "0".
constexpr quint32 kScanOne = 10, kScanZero = 19;
}  // namespace

int virtualKeyCode(int k, Qt::KeyboardModifiers modifiers, quint32 scan) {
    // Must come first: a keypad digit has the same Qt key as its digit-row twin, and this modifier
    // tells them apart.
    if (modifiers & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return kNumpad0 + (k - Qt::Key_0);
        if (k == Qt::Key_Enter) return kEnter;
        return 0;  // keypad keys without NumLock (arrows, Home, ...) select nothing
    }
    // Scan 10 gives kDigit0 + 1 even when Shift changes the symbol. Zero ends the row at 19, where
    // the offset would give 10.
    if (scan >= kScanOne && scan <= kScanZero)
        return scan == kScanZero ? kDigit0 : kDigit0 + int(scan - 9);
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return kLetterA + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return kDigit0 + (k - Qt::Key_0);
    switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kEnter;
        case Qt::Key_Pause:
            return kPause;
        case Qt::Key_Escape:
            return kEscape;
        case Qt::Key_PageUp:
            return kPageUp;
        case Qt::Key_PageDown:
            return kPageDown;
        case Qt::Key_F2:
            return kF2;
        case Qt::Key_F3:
            return kF3;
        case Qt::Key_F5:
            return kF5;
        case Qt::Key_F6:
            return kF6;
        case Qt::Key_F7:
            return kF7;
        case Qt::Key_F8:
            return kF8;
        case Qt::Key_F9:
            return kF9;
        default:
            return 0;
    }
}

int virtualKeyCode(const QKeyEvent& e) {
    return virtualKeyCode(e.key(), e.modifiers(), e.nativeScanCode());
}

}  // namespace lumivex
