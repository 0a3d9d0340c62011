#include "frontend/KeyCodes.h"

namespace lumivex {

namespace {
constexpr int kDigitZero = 48;
constexpr int kNumpadZero = 96;
// X11 and Wayland key numbers of the digit row: 10 is "1" ... 18 is "9", 19 is "0".
constexpr quint32 kScanOne = 10, kScanZero = 19;
}  // namespace

int virtualKeyCode(int k, Qt::KeyboardModifiers modifiers, quint32 scan) {
    if (modifiers & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return kNumpadZero + (k - Qt::Key_0);
        if (k == Qt::Key_Enter) return 13;
        return 0;  // keypad keys without NumLock (arrows, Home, ...) select nothing
    }
    if (scan >= kScanOne && scan <= kScanZero) return scan == kScanZero ? kDigitZero : kDigitZero + int(scan - 9);
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return kDigitZero + (k - Qt::Key_0);
    switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_F2: return 113;
        case Qt::Key_F3: return 114;
        case Qt::Key_F5: return 116;
        case Qt::Key_F6: return 117;
        case Qt::Key_F7: return 118;
        case Qt::Key_F8: return 119;
        default: return 0;
    }
}

int virtualKeyCode(const QKeyEvent& e) { return virtualKeyCode(e.key(), e.modifiers(), e.nativeScanCode()); }

}  // namespace lumivex
