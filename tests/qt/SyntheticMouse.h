#pragma once
// Mouse input delivered to a widget as the window system would deliver it: press, moves with
// the button held, release.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace lumivex::test {

inline void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
                  Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void press(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
inline void moveHeld(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
inline void release(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// A left click at the widget's centre.
inline void click(QWidget* w) {
    const QPointF centre = QRectF(w->rect()).center();
    press(w, centre);
    release(w, centre);
}
// A drag from one point to another in a few steps.
inline void drag(QWidget* w, QPointF from, QPointF to, int steps = 4) {
    press(w, from);
    for (int i = 1; i <= steps; ++i) moveHeld(w, from + (to - from) * (double(i) / steps));
    release(w, to);
}

}  // namespace lumivex::test
