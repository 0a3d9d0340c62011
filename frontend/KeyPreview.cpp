#include "frontend/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include "frontend/KeyCodes.h"

namespace lumivex {

namespace {
// Whether the key goes to a drop-down list or menu. Esc has already closed the list when its
// key press comes (Qt closes it on the key's shortcut check), so the receiver tells it.
bool inPopup(QObject* o) {
    if (auto* w = qobject_cast<QWidget*>(o)) return w->window()->windowType() == Qt::Popup;
    if (auto* window = qobject_cast<QWindow*>(o)) return window->type() == Qt::Popup;
    return false;
}
}  // namespace

bool KeyPreview::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !on_()) return false;
    QWidget* window = window_();
    if (!window || o == window || !window->isActiveWindow()) return false;
    // An open drop-down list or menu takes its own keys (Esc closes it, Enter chooses); the
    // show is not stopped or started behind it. Pause blacks out all the same (MainWindow).
    if (QApplication::activePopupWidget() || inPopup(o)) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->isAutoRepeat()) return false;
    if (const int code = virtualKeyCode(*k)) {
        dispatch_(code);
        return true;
    }
    return false;
}

}  // namespace lumivex
