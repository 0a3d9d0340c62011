#pragma once
// The virtual-key codes the key dispatcher works with, taken from the key that was pressed rather
// than the symbol it produced: Shift+1 is still the key "1" (code 49), and the digits of the
// numeric keypad have codes of their own (96 to 105) that select nothing.
#include <QKeyEvent>

namespace lumivex {

// The virtual-key code of a key, or 0 when the key has none the program uses. nativeScanCode is
// the key's hardware code as X11 and Wayland report it (the kernel's key number + 8), or 0 where
// the platform gives none; the digit row is recognised by it whatever the layout and modifiers.
int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
int virtualKeyCode(const QKeyEvent& e);

}  // namespace lumivex
